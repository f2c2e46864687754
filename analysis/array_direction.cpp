#include "analysis/array_direction.h"

#include "analysis/subsample_delay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace bs {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRadians = kPi / 180.0;
constexpr double kEmpty = std::numeric_limits<double>::quiet_NaN();
constexpr double kUnknown = std::numeric_limits<double>::infinity();
// The coarsest grid: even a small array is searched at least this finely.
constexpr double kCoarsestCellDeg = 1.0;
// Lags either side of a point taken into its band-limited interpolation.
constexpr int kInterpolationReach = 8;
// Lags either side of the delay the best cell gives, searched for a pair's own peak.
constexpr int kPeakReach = 1;
constexpr int kRefinementSteps = 40;
constexpr int kLeastSquaresSteps = 8;

double sinc(double x) { return x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x); }

// One pair's coefficients by whole delay in samples, positive where the second channel lags,
// read between whole delays as the grid search needs them.
class LagReader {
public:
  explicit LagReader(std::span<const double> lagPlot) : axis_(lagPlot.subspan(1)) {}

  const LagAxis &axis() const { return axis_; }
  std::int32_t longestDelay() const { return axis_.longestDelay(); }
  double at(std::int32_t delay) const { return axis_.at(delay); }
  // Between whole delays, straight: enough to find the best cell of the grid.
  double linear(double delay) const {
    const double below = std::floor(delay);
    const auto whole = static_cast<std::int32_t>(below);
    return at(whole) + (delay - below) * (at(whole + 1) - at(whole));
  }
  // Between whole delays as a band-limited signal, through a Lanczos-windowed sinc.
  double bandLimited(double delay) const {
    const auto whole = static_cast<std::int32_t>(std::floor(delay));
    double sum = 0.0;
    for (std::int32_t k = whole - kInterpolationReach + 1; k <= whole + kInterpolationReach; ++k) {
      const double x = delay - k;
      sum += at(k) * sinc(x) * sinc(x / kInterpolationReach);
    }
    return sum;
  }

private:
  LagAxis axis_;
};

// The band-limited interpolation of LagReader::bandLimited with its weights worked out once
// for fractions of a sample in steps of 1/kFractions: close enough for a picture, and
// without a sine per lag.
class InterpolationTable {
public:
  static constexpr int kFractions = 256;

  InterpolationTable() {
    for (int f = 0; f <= kFractions; ++f) {
      const double fraction = static_cast<double>(f) / kFractions;
      for (int k = 0; k < 2 * kInterpolationReach; ++k) {
        const double x = fraction + kInterpolationReach - 1 - k;
        weights_[f][k] = sinc(x) * sinc(x / kInterpolationReach);
      }
    }
  }

  double read(const LagAxis &axis, double delay) const {
    const double below = std::floor(delay);
    const auto whole = static_cast<std::int32_t>(below);
    const auto f = static_cast<int>(std::lround((delay - below) * kFractions));
    double sum = 0.0;
    for (int k = 0; k < 2 * kInterpolationReach; ++k) {
      sum += axis.at(whole - kInterpolationReach + 1 + k) * weights_[f][k];
    }
    return sum;
  }

private:
  std::array<std::array<double, 2 * kInterpolationReach>, kFractions + 1> weights_{};
};

const InterpolationTable &interpolationTable() {
  static const InterpolationTable table;
  return table;
}

// A pair's delay in samples and its standard deviation.
struct PairDelay {
  double delay = 0.0;
  double sd = kUnknown;
};

// The pair's peak among the whole delays around `expected`, refined between samples with
// its standard deviation, as the correlator refines a pair's.
PairDelay pairDelayNear(const LagReader &lags, double expected, std::int32_t reach) {
  const auto nearest = static_cast<std::int32_t>(std::lround(expected));
  std::int32_t best = nearest - reach;
  for (std::int32_t k = nearest - reach; k <= nearest + reach; ++k) {
    best = lags.at(k) > lags.at(best) ? k : best;
  }
  if (!(lags.at(best) > 0.0) || std::abs(best) >= lags.longestDelay()) {
    return {expected, kUnknown};
  }
  const SubsampleEstimate estimate =
      estimateSubsample(lags.axis(), best, CrossWeighting::PhaseTransform);
  return {best + estimate.offset, estimate.sdSamples};
}

} // namespace

ArrayDirection::ArrayDirection(PairCorrelations &dsp, ArrayGeometry geometry)
    : dsp_(dsp), geometry_(std::move(geometry)) {
  for (std::size_t g = 0; g < geometry_.groups.size(); ++g) {
    const auto &channels = geometry_.groups[g].channels;
    for (std::size_t i = 0; i < channels.size(); ++i) {
      for (std::size_t j = i + 1; j < channels.size(); ++j) {
        const PlanePoint a = geometry_.transducers[channels[i]];
        const PlanePoint b = geometry_.transducers[channels[j]];
        pairs_.push_back({{channels[i], channels[j]}, {a.x - b.x, a.y - b.y}, g, {}});
      }
    }
  }
  directions_.resize(geometry_.groups.size());
}

const std::vector<GroupDirection> &
ArrayDirection::run(std::span<const std::span<const std::int16_t>> channels,
                    const ArrayInputs &inputs) {
  dsp_.transform(channels);
  lastRate_ = inputs.rate;
  lastSpeedOfSound_ = inputs.speedOfSound;
  const std::size_t length = channels.empty() ? 0 : channels.front().size();
  for (Pair &pair : pairs_) {
    pair.lagPlot.resize(length / 2 + 1);
    pair.lagPlot[0] = kEmpty;
    dsp_.correlate(pair.channels, std::span(pair.lagPlot).subspan(1, 2 * (length / 4)));
  }
  for (std::size_t g = 0; g < directions_.size(); ++g) {
    directions_[g] = direct(g, inputs);
  }
  return directions_;
}

GroupDirection ArrayDirection::direct(std::size_t group, const ArrayInputs &inputs) {
  const TransducerGroup &shape = geometry_.groups[group];
  GroupDirection found;
  found.ambiguous = shape.onOneLine;
  // The group's pairs, their readers, and how many samples of delay a metre of path is.
  std::vector<const Pair *> pairs;
  std::vector<LagReader> lags;
  double widest = 0.0;
  for (const Pair &pair : pairs_) {
    if (pair.group == group) {
      pairs.push_back(&pair);
      lags.emplace_back(pair.lagPlot);
      widest = std::max(widest, std::hypot(pair.baseline.x, pair.baseline.y));
    }
  }
  const double samplesPerMetre = inputs.rate / inputs.speedOfSound;
  const auto delayAt = [&](std::size_t p, double azimuthDeg) {
    const PlanePoint u = compassVector(azimuthDeg);
    return (pairs[p]->baseline.x * u.x + pairs[p]->baseline.y * u.y) * samplesPerMetre;
  };
  // The delay's change with the azimuth, in samples per radian.
  const auto slopeAt = [&](std::size_t p, double azimuthDeg) {
    const double a = azimuthDeg * kRadians;
    return (pairs[p]->baseline.x * std::cos(a) - pairs[p]->baseline.y * std::sin(a)) *
           samplesPerMetre;
  };
  const auto steered = [&](double azimuthDeg, bool bandLimited) {
    double sum = 0.0;
    for (std::size_t p = 0; p < pairs.size(); ++p) {
      const double delay = delayAt(p, azimuthDeg);
      sum += bandLimited ? lags[p].bandLimited(delay) : lags[p].linear(delay);
    }
    return sum;
  };

  // The grid: no pair's delay moves by more than half a sample from a cell to the next. A
  // group on one line is searched from one end of the line to the other, in front of it.
  const double cellDeg =
      std::min(kCoarsestCellDeg, 0.5 / std::max(widest * samplesPerMetre, 1e-9) / kRadians);
  const double firstDeg = shape.onOneLine ? shape.facingDeg - 90.0 : 0.0;
  const double spanDeg = shape.onOneLine ? 180.0 : 360.0;
  const auto cells = static_cast<int>(std::ceil(spanDeg / cellDeg)) + (shape.onOneLine ? 1 : 0);
  const double stepDeg = spanDeg / (shape.onOneLine ? cells - 1 : cells);
  double bestDeg = firstDeg;
  double bestPower = -kUnknown;
  bool anySound = false;
  for (int c = 0; c < cells; ++c) {
    const double azimuth = firstDeg + c * stepDeg;
    const double power = steered(azimuth, false);
    anySound = anySound || power != 0.0;
    if (power > bestPower) {
      bestPower = power;
      bestDeg = azimuth;
    }
  }
  if (!anySound) {
    return found;
  }
  const auto clampToLine = [&](double azimuthDeg) {
    return shape.onOneLine ? std::clamp(azimuthDeg, firstDeg, firstDeg + 180.0) : azimuthDeg;
  };

  // Each pair's peak near the delay an azimuth gives.
  std::vector<PairDelay> delays(pairs.size());
  const auto takeDelaysNear = [&](double azimuthDeg) {
    for (std::size_t p = 0; p < pairs.size(); ++p) {
      delays[p] = pairDelayNear(lags[p], delayAt(p, azimuthDeg), kPeakReach);
    }
  };
  // Gauss-Newton on the azimuth over the pairs' delays, weighed by their variances.
  const auto leastSquares = [&](double azimuthDeg) {
    for (int step = 0; step < kLeastSquaresSteps; ++step) {
      double gradient = 0.0, curvature = 0.0;
      for (std::size_t p = 0; p < pairs.size(); ++p) {
        if (!std::isfinite(delays[p].sd) || delays[p].sd <= 0.0) {
          continue;
        }
        const double weight = 1.0 / (delays[p].sd * delays[p].sd);
        const double slope = slopeAt(p, azimuthDeg);
        gradient += weight * slope * (delays[p].delay - delayAt(p, azimuthDeg));
        curvature += weight * slope * slope;
      }
      if (!(curvature > 0.0)) {
        break;
      }
      const double next = clampToLine(azimuthDeg + gradient / curvature / kRadians);
      const bool settled = std::fabs(next - azimuthDeg) < 1e-9;
      azimuthDeg = next;
      if (settled) {
        break;
      }
    }
    return azimuthDeg;
  };

  double azimuth = bestDeg;
  switch (method_) {
  case DirectionMethod::SteeredResponse: {
    // Golden-section search for the top of the band-limited response within a cell each way.
    const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
    double low = clampToLine(bestDeg - stepDeg), high = clampToLine(bestDeg + stepDeg);
    for (int step = 0; step < kRefinementSteps; ++step) {
      const double a = high - golden * (high - low), b = low + golden * (high - low);
      if (steered(a, true) < steered(b, true)) {
        low = a;
      } else {
        high = b;
      }
    }
    azimuth = (low + high) / 2.0;
    break;
  }
  case DirectionMethod::SteeredPairDelays:
    takeDelaysNear(bestDeg);
    azimuth = leastSquares(bestDeg);
    break;
  case DirectionMethod::PairDelays: {
    for (std::size_t p = 0; p < pairs.size(); ++p) {
      const auto reach = static_cast<std::int32_t>(
          std::ceil(std::hypot(pairs[p]->baseline.x, pairs[p]->baseline.y) * samplesPerMetre) + 1);
      delays[p] = pairDelayNear(lags[p], 0.0, reach);
    }
    // The cell whose delays the pairs' own delays fit best starts the least squares.
    double start = firstDeg, leastCost = kUnknown;
    for (int c = 0; c < cells; ++c) {
      const double cellAzimuth = firstDeg + c * stepDeg;
      double cost = 0.0;
      for (std::size_t p = 0; p < pairs.size(); ++p) {
        const double miss = delays[p].delay - delayAt(p, cellAzimuth);
        cost += miss * miss;
      }
      if (cost < leastCost) {
        leastCost = cost;
        start = cellAzimuth;
      }
    }
    azimuth = leastSquares(start);
    break;
  }
  }
  found.azimuthDeg = wrapDegrees(azimuth);
  found.power =
      std::clamp(1000.0 * steered(azimuth, true) / static_cast<double>(pairs.size()), 0.0, 1000.0);
  found.detected = found.power > inputs.threshold;

  // The azimuth's variance from the pairs' delays near it, whose errors are alike where two
  // pairs share a transducer: half of each one's when they share one, as they would be if
  // each transducer's own noise moved each delay it is in.
  takeDelaysNear(azimuth);
  double information = 0.0, spread = 0.0;
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    const double sdP = delays[p].sd;
    if (!std::isfinite(sdP) || sdP <= 0.0) {
      continue;
    }
    const double weighedSlope = slopeAt(p, azimuth) / (sdP * sdP);
    information += weighedSlope * slopeAt(p, azimuth);
    for (std::size_t q = 0; q < pairs.size(); ++q) {
      const double sdQ = delays[q].sd;
      if (!std::isfinite(sdQ) || sdQ <= 0.0) {
        continue;
      }
      const ChannelPair a = pairs[p]->channels, b = pairs[q]->channels;
      const double shared = 0.5 * ((a.first == b.first) + (a.second == b.second) -
                                   (a.first == b.second) - (a.second == b.first));
      spread += weighedSlope * shared * sdP * sdQ * slopeAt(q, azimuth) / (sdQ * sdQ);
    }
  }
  const double sd = information > 0.0 ? std::sqrt(spread) / information / kRadians : kUnknown;
  found.azimuthSdDeg = std::isfinite(sd) ? std::min(sd, kWidestAzimuthSd) : kWidestAzimuthSd;
  return found;
}

void ArrayDirection::steeredResponse(std::size_t group, std::span<double> power) const {
  std::fill(power.begin(), power.end(), 0.0);
  if (power.empty() || !(lastRate_ > 0) || !(lastSpeedOfSound_ > 0.0)) {
    return;
  }
  const double samplesPerMetre = lastRate_ / lastSpeedOfSound_;
  std::vector<std::pair<PlanePoint, LagReader>> pairs;
  double widest = 0.0;
  for (const Pair &pair : pairs_) {
    if (pair.group == group && !pair.lagPlot.empty()) {
      pairs.emplace_back(pair.baseline, LagReader(pair.lagPlot));
      widest = std::max(widest, std::hypot(pair.baseline.x, pair.baseline.y));
    }
  }
  if (pairs.empty()) {
    return;
  }
  // As fine as the search's grid, so that no peak falls between the points read, and each
  // read band-limited, so that a sharp peak shows its height wherever it lies between lags.
  const double share = 360.0 / static_cast<double>(power.size());
  const double cellDeg =
      std::min(kCoarsestCellDeg, 0.5 / std::max(widest * samplesPerMetre, 1e-9) / kRadians);
  const int cellsPerShare = std::max(1, static_cast<int>(std::ceil(share / cellDeg)));
  const InterpolationTable &table = interpolationTable();
  for (std::size_t i = 0; i < power.size(); ++i) {
    double highest = 0.0;
    for (int c = 0; c < cellsPerShare; ++c) {
      const PlanePoint u =
          compassVector((static_cast<double>(i) + (c + 0.5) / cellsPerShare) * share);
      double sum = 0.0;
      for (const auto &[baseline, lags] : pairs) {
        sum += table.read(lags.axis(), (baseline.x * u.x + baseline.y * u.y) * samplesPerMetre);
      }
      highest = std::max(highest, sum);
    }
    power[i] = std::min(1000.0 * highest / static_cast<double>(pairs.size()), 1000.0);
  }
}

} // namespace bs
