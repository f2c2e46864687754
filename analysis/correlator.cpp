#include "analysis/correlator.h"

#include "base/number_picture.h"
#include "base/parse.h"
#include "base/rounding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace bs {

namespace {

constexpr double kEmpty = std::numeric_limits<double>::quiet_NaN();

} // namespace

std::int32_t lagIndexToDelay(std::int32_t index, std::int32_t blockLen) {
  const std::int32_t quarter = blockLen / 4;
  return index <= quarter ? index - quarter : index - quarter - 1;
}

std::string delayText(double delayMs) {
  return delayMs == 0.0 ? std::string("0.0") : formatPicture(delayMs, "####.##");
}

void Correlator::crossCorrelate() {
  state_.correlating = true;
  port_.setDoingCross(true);
  lastRun_ = CorrelationRun{};

  fillLagPlot();
  port_.plotLags(lagPlot_);
  findPeak();

  const std::int32_t rate = port_.delayRate();
  if (rate > 0) {
    state_.delayMs = 1000.0 * lastRun_.delaySamples / rate;
  } else {
    state_.delayMs = kEmpty;
    lastRun_.faults |= kRateNotPositive;
  }

  const auto threshold = parseWhole16(port_.thresholdText());
  const BearingSettings settings = port_.bearingSettings();
  const auto speedOfSound = parseDecimal(settings.speedOfSound);
  const auto separation = parseDecimal(settings.separation);
  if (!threshold) {
    lastRun_.faults |= kThresholdNotANumber;
  }
  if (!speedOfSound) {
    lastRun_.faults |= kSpeedOfSoundNotANumber;
  }
  if (!separation || *separation == 0.0) {
    lastRun_.faults |= kSeparationNotUsable;
  }

  if (lastRun_.faults == kNoFault && lastRun_.peakValue > *threshold) {
    showDetection(*speedOfSound, *separation, settings);
  }

  state_.correlating = false;
  port_.setDoingCross(false);
}

void Correlator::fillLagPlot() {
  const auto n = static_cast<std::size_t>(state_.blockLen);
  const std::size_t quarter = n / 4;
  lagPlot_.resize(n / 2 + 1);
  // Elements 1 to 2Q are the lag axis from lag Q - 1 of the right block against the left to
  // lag Q - 1 of the left against the right.
  dsp_.correlateBothWays(state_.leftBlock, state_.rightBlock,
                         std::span(lagPlot_).subspan(1, 2 * quarter));
  // The block may fill again from here on; its samples are not cleared.
  state_.blockFill = 0;
  lagPlot_[0] = kEmpty;
  // Only a block whose length is not a multiple of 4 leaves elements beyond both passes.
  std::fill(lagPlot_.begin() + static_cast<std::ptrdiff_t>(2 * quarter + 1), lagPlot_.end(),
            kEmpty);
}

void Correlator::findPeak() {
  // The last element is left out; an empty element never wins, and with nothing above 0
  // the peak stays at element 0. The first of equal values wins: the highest value is found
  // first, eight running maxima at a time, and then its first place.
  const auto searched =
      std::span<const double>(lagPlot_).first(static_cast<std::size_t>(state_.blockLen) / 2);
  constexpr std::size_t kLanes = 8;
  std::array<double, kLanes> highest{};
  std::size_t i = 0;
  for (; i + kLanes <= searched.size(); i += kLanes) {
    for (std::size_t k = 0; k < kLanes; ++k) {
      highest[k] = searched[i + k] > highest[k] ? searched[i + k] : highest[k];
    }
  }
  for (; i < searched.size(); ++i) {
    highest[0] = searched[i] > highest[0] ? searched[i] : highest[0];
  }
  const double peak = *std::max_element(highest.begin(), highest.end());
  if (peak > 0.0) {
    lastRun_.peakValue = peak;
    lastRun_.peakIndex = static_cast<std::int32_t>(
        std::find(searched.begin(), searched.end(), peak) - searched.begin());
  }
  lastRun_.delaySamples = lagIndexToDelay(lastRun_.peakIndex, state_.blockLen);
}

void Correlator::showDetection(double speedOfSound, double separation,
                               const BearingSettings &settings) {
  lastRun_.detected = true;
  port_.showDelay(delayText(state_.delayMs));
  const BearingDrawing drawing =
      drawBearing(state_.delayMs, speedOfSound, separation, settings.reflect, settings.scene);
  port_.drawScene(drawing.lines());
  if (drawing.bearVal) {
    port_.showBearing(*drawing.bearVal);
  }
  lastRun_.bearingDeg = drawing.bearingDeg;
  port_.setTriggering(true);
  port_.enableTriggerTimer(true);
}

void Correlator::stepBlockSize(std::int32_t current, std::int32_t previous, std::int32_t rate) {
  const std::int64_t length = current > previous
                                  ? std::int64_t{state_.blockLen} * 2
                                  : std::int64_t{roundToInt32(state_.blockLen / 2.0)};
  state_.restartBlock(
      static_cast<std::int32_t>(std::clamp<std::int64_t>(length, kShortestBlock, kLongestBlock)));
  showBlockSize(rate);
}

void Correlator::showBlockSize(std::int32_t rate) {
  const std::string milliseconds =
      rate > 0 ? formatPicture(state_.blockLen * 1000.0 / rate, "####") : std::string();
  port_.showBlockSize(std::to_string(state_.blockLen), milliseconds);
}

void Correlator::triggerTimerTick() {
  port_.setTriggering(false);
  port_.enableTriggerTimer(false);
}

} // namespace bs
