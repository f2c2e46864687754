#include "analysis/correlator.h"

#include "analysis/bearing.h"
#include "analysis/subsample_delay.h"

#include "base/number_picture.h"
#include "base/rounding.h"
#include "dsp/vector_clones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace bs {

namespace {

constexpr double kEmpty = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kPlotRun = 64;

// The lag plot's values of `coefficients` into `plot`, and the highest of each run of
// kPlotRun of its first `searched` values into `runHighest` (0 where none is above it), in one
// pass: the peak's place is then found among the runs' highest values and one run's.
BS_VECTOR_CLONES
void plotLags(std::span<const double> coefficients, std::span<double> plot, std::size_t searched,
              std::span<double> runHighest) {
  const double *in = coefficients.data();
  double *__restrict out = plot.data();
  for (std::size_t run = 0; run * kPlotRun < searched; ++run) {
    const std::size_t end = std::min(searched, (run + 1) * kPlotRun);
    double highest = 0.0;
    // The highest is the same in any order of comparing: it may be taken in vector lanes.
#pragma omp simd reduction(max : highest)
    for (std::size_t i = run * kPlotRun; i < end; ++i) {
      const double value = std::fabs(in[i]) * kCoefficientScale;
      out[i] = value;
      highest = value > highest ? value : highest;
    }
    runHighest[run] = highest;
  }
  for (std::size_t i = searched; i < coefficients.size(); ++i) {
    out[i] = std::fabs(in[i]) * kCoefficientScale;
  }
}

} // namespace

std::int32_t lagIndexToDelay(std::int32_t index, std::int32_t blockLen) {
  const std::int32_t quarter = blockLen / 4;
  return index <= quarter ? index - quarter : index - quarter - 1;
}

std::int32_t delayToLagIndex(std::int32_t delay, std::int32_t blockLen) {
  const std::int32_t quarter = blockLen / 4;
  return delay <= 0 ? quarter + delay : quarter + 1 + delay;
}

double bearingSd(double bearingDeg, double delaySdMs, double speedOfSound, double separation) {
  constexpr double kWidest = 90.0;
  const double cosine = std::cos(bearingDeg * std::numbers::pi / 180.0);
  const double sd =
      std::fabs(delaySdMs / 1000.0 * speedOfSound / separation / cosine) * 180.0 / std::numbers::pi;
  return std::isnan(sd) ? kWidest : std::min(sd, kWidest);
}

std::string delayText(double delayMs) {
  const std::string text = formatPicture(delayMs, "####.##");
  return text.empty() && std::isfinite(delayMs) ? std::string("0.0") : text;
}

Correlator::Correlator(SignalProcessor &dsp, std::int32_t blockLength) : dsp_(dsp) {
  restartBlock(blockLength);
}

std::size_t Correlator::store(std::span<const std::int16_t> interleaved) {
  const auto room = static_cast<std::size_t>(std::max<std::int32_t>(blockLength_ - 1 - filled_, 0));
  const std::size_t stored = std::min(interleaved.size() / 2, room);
  const auto at = static_cast<std::size_t>(filled_);
  for (std::size_t p = 0; p < stored; ++p) {
    left_[at + p] = interleaved[2 * p];
    right_[at + p] = interleaved[2 * p + 1];
  }
  filled_ += static_cast<std::int32_t>(stored);
  return stored;
}

void Correlator::restartBlock(std::int32_t length) {
  blockLength_ = std::max<std::int32_t>(length, 1);
  left_.assign(static_cast<std::size_t>(blockLength_), 0);
  right_.assign(static_cast<std::size_t>(blockLength_), 0);
  filled_ = 0;
}

void Correlator::stepBlockSize(std::int32_t current, std::int32_t previous) {
  const std::int64_t length = current > previous ? std::int64_t{blockLength_} * 2
                                                 : std::int64_t{roundToInt32(blockLength_ / 2.0)};
  restartBlock(
      static_cast<std::int32_t>(std::clamp<std::int64_t>(length, kShortestBlock, kLongestBlock)));
}

const CorrelationRun &Correlator::run(const CorrelationInputs &inputs) {
  lastRun_ = CorrelationRun{};
  fillLagPlot(inputs.weighting, {});
  // The block may fill again from here on; its samples are not cleared.
  filled_ = 0;
  return finishRun(inputs);
}

const CorrelationRun &Correlator::run(const CorrelationInputs &inputs,
                                      std::span<const std::int16_t> pairs) {
  lastRun_ = CorrelationRun{};
  const auto stored = 2 * static_cast<std::size_t>(blockLength_ - 1);
  fillLagPlot(inputs.weighting, pairs.first(std::min(pairs.size(), stored)));
  return finishRun(inputs);
}

const CorrelationRun &Correlator::finishRun(const CorrelationInputs &inputs) {
  lastRun_.lagPlot = lagPlot_;
  findPeak();
  if (inputs.rate > 0) {
    refine(inputs);
    lastRun_.delayMs = 1000.0 * (lastRun_.delaySamples + lastRun_.delayFraction) / inputs.rate;
  } else {
    lastRun_.delayMs = kEmpty;
    lastRun_.faults |= kRateNotPositive;
  }
  if (!inputs.threshold) {
    lastRun_.faults |= kThresholdNotANumber;
  }
  if (!inputs.speedOfSound) {
    lastRun_.faults |= kSpeedOfSoundNotANumber;
  }
  if (!inputs.separation || *inputs.separation == 0.0) {
    lastRun_.faults |= kSeparationNotUsable;
  }
  if (lastRun_.faults == kNoFault && lastRun_.peakValue > *inputs.threshold) {
    detect(inputs);
  }
  return lastRun_;
}

void Correlator::fillLagPlot(CrossWeighting weighting, std::span<const std::int16_t> pairs) {
  const auto n = static_cast<std::size_t>(blockLength_);
  const std::size_t quarter = n / 4;
  lagPlot_.resize(n / 2 + 1);
  // Elements 1 to 2Q are the lag axis from lag Q - 1 of the right block against the left to
  // lag Q - 1 of the left against the right.
  coefficients_.resize(2 * quarter);
  // The sound is the stored pairs; the block's last pair, never stored, is no part of it.
  const std::size_t stored = n - 1;
  if (pairs.empty()) {
    dsp_.correlateBothWays(std::span(left_).first(stored), std::span(right_).first(stored), n,
                           coefficients_, weighting);
  } else {
    dsp_.correlatePairs(pairs, n, coefficients_, weighting);
  }
  // The peak is searched among the first n/2 elements; element 0 holds no value.
  const std::size_t searched = std::min(coefficients_.size(), std::max<std::size_t>(n / 2, 1) - 1);
  runHighest_.resize((searched + kPlotRun - 1) / kPlotRun);
  plotLags(coefficients_, std::span(lagPlot_).subspan(1, coefficients_.size()), searched,
           runHighest_);
  lagPlot_[0] = kEmpty;
  // Only a block whose length is not a multiple of 4 leaves elements beyond both passes.
  std::fill(lagPlot_.begin() + static_cast<std::ptrdiff_t>(2 * quarter + 1), lagPlot_.end(),
            kEmpty);
}

void Correlator::findPeak() {
  // The last element is left out; an empty element never wins, and with nothing above 0 the
  // peak stays at element 0. The first of equal values wins: the highest of the runs' highest
  // values, the first run that holds it, and its first place there.
  const auto highest = std::max_element(runHighest_.begin(), runHighest_.end());
  if (highest != runHighest_.end() && *highest > 0.0) {
    const double peak = *highest;
    const auto run = static_cast<std::size_t>(std::find(runHighest_.begin(), highest + 1, peak) -
                                              runHighest_.begin());
    const auto values = std::span<const double>(lagPlot_).subspan(1 + run * kPlotRun);
    const auto place = std::find(values.begin(), values.end(), peak) - values.begin();
    lastRun_.peakValue = peak;
    lastRun_.peakIndex =
        static_cast<std::int32_t>(1 + run * kPlotRun) + static_cast<std::int32_t>(place);
  }
  lastRun_.delaySamples = lagIndexToDelay(lastRun_.peakIndex, blockLength_);
}

void Correlator::refine(const CorrelationInputs &inputs) {
  if (!(lastRun_.peakValue > 0.0)) {
    return;
  }
  const SubsampleEstimate estimate =
      estimateSubsample(LagAxis(coefficients_), lastRun_.delaySamples, inputs.weighting);
  double sdSamples = estimate.sdSamples;
  if (inputs.subsample) {
    lastRun_.delayFraction = estimate.offset;
  } else {
    sdSamples = std::hypot(sdSamples, kWholeSampleSd);
  }
  lastRun_.delaySdMs = 1000.0 * sdSamples / inputs.rate;
}

void Correlator::detect(const CorrelationInputs &inputs) {
  lastRun_.detected = true;
  lastRun_.bearingDeg =
      bearingOfDelay(lastRun_.delayMs, *inputs.speedOfSound, *inputs.separation, inputs.reflect);
  if (lastRun_.bearingDeg && lastRun_.delaySdMs) {
    lastRun_.bearingSdDeg = bearingSd(*lastRun_.bearingDeg, *lastRun_.delaySdMs,
                                      *inputs.speedOfSound, *inputs.separation);
  }
}

BlockSizeTexts blockSizeTexts(std::int32_t blockLength, std::int32_t rate) {
  return {std::to_string(blockLength),
          rate > 0 ? formatPicture(blockLength * 1000.0 / rate, "####") : std::string()};
}

} // namespace bs
