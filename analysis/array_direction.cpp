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
  explicit LagReader(std::span<const double> coefficients) : axis_(coefficients) {}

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

  // `lags` holds the coefficient of each whole delay d at lags[d], for every delay the read
  // takes: within kInterpolationReach of `delay`.
  double read(const double *lags, double delay) const {
    const double below = std::floor(delay);
    const auto whole = static_cast<std::int32_t>(below);
    const auto f = static_cast<int>(std::lround((delay - below) * kFractions));
    const double *taps = lags + (whole - kInterpolationReach + 1);
    double sum = 0.0;
    for (int k = 0; k < 2 * kInterpolationReach; ++k) {
      sum += taps[k] * weights_[f][k];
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

// The coefficients of the whole delays from `lowest` on, one after another as many as the
// window holds, 0 beyond the axis as the axis reads them: read without a test of its ends.
void fillLagWindow(const LagAxis &axis, std::int32_t lowest, std::span<double> window) {
  for (std::size_t i = 0; i < window.size(); ++i) {
    window[i] = axis.at(lowest + static_cast<std::int32_t>(i));
  }
}

// Grids with more cells than this over all their pairs (3 MB of them) work each delay out as
// they go rather than keep it: a group spread over tens of metres. Eight transducers 1 m
// across at 48000 per second keep 49000.
constexpr std::size_t kLargestKeptGrid = std::size_t{1} << 18;

// A delay as the whole sample below it and the share of the next.
struct SplitDelay {
  std::int32_t whole;
  double fraction;
};
SplitDelay splitDelay(double delay) {
  const double below = std::floor(delay);
  return {static_cast<std::int32_t>(below), delay - below};
}

} // namespace

ArrayDirection::ArrayDirection(PairCorrelations &dsp, ArrayGeometry geometry)
    : dsp_(dsp), geometry_(std::move(geometry)) {
  groups_.resize(geometry_.groups.size());
  for (std::size_t g = 0; g < geometry_.groups.size(); ++g) {
    const auto &channels = geometry_.groups[g].channels;
    for (std::size_t i = 0; i < channels.size(); ++i) {
      for (std::size_t j = i + 1; j < channels.size(); ++j) {
        const PlanePoint a = geometry_.transducers[channels[i]];
        const PlanePoint b = geometry_.transducers[channels[j]];
        const PlanePoint baseline{a.x - b.x, a.y - b.y};
        groups_[g].pairs.push_back(pairs_.size());
        groups_[g].widest = std::max(groups_[g].widest, std::hypot(baseline.x, baseline.y));
        pairs_.push_back({{channels[i], channels[j]}, baseline, {}, {}, 0.0, 0.0});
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
    pair.lagPlot.resize(2 * (length / 4));
    dsp_.correlate(pair.channels, pair.lagPlot);
    pair.refinedLag.reset();
  }
  for (std::size_t g = 0; g < directions_.size(); ++g) {
    directions_[g] = direct(g, inputs);
  }
  return directions_;
}

void ArrayDirection::delaysAt(const Group &group, double azimuthDeg, double samplesPerMetre,
                              std::vector<double> &delays) const {
  const PlanePoint u = compassVector(azimuthDeg);
  delays.resize(group.pairs.size());
  for (std::size_t p = 0; p < group.pairs.size(); ++p) {
    const PlanePoint b = pairs_[group.pairs[p]].baseline;
    delays[p] = (b.x * u.x + b.y * u.y) * samplesPerMetre;
  }
}

void ArrayDirection::slopesAt(const Group &group, double azimuthDeg, double samplesPerMetre,
                              std::vector<double> &slopes) const {
  const double a = azimuthDeg * kRadians;
  const double cosine = std::cos(a), sine = std::sin(a);
  slopes.resize(group.pairs.size());
  for (std::size_t p = 0; p < group.pairs.size(); ++p) {
    const PlanePoint b = pairs_[group.pairs[p]].baseline;
    slopes[p] = (b.x * cosine - b.y * sine) * samplesPerMetre;
  }
}

double ArrayDirection::steeredBandLimited(const Group &group, double azimuthDeg,
                                          double samplesPerMetre) {
  delaysAt(group, azimuthDeg, samplesPerMetre, delays_);
  double sum = 0.0;
  for (std::size_t p = 0; p < group.pairs.size(); ++p) {
    sum += LagReader(pairs_[group.pairs[p]].lagPlot).bandLimited(delays_[p]);
  }
  return sum;
}

const ArrayDirection::Grid &ArrayDirection::gridFor(std::size_t g, double samplesPerMetre) {
  Group &group = groups_[g];
  Grid &grid = group.grid;
  if (grid.cells > 0 && grid.samplesPerMetre == samplesPerMetre) {
    return grid;
  }
  const TransducerGroup &shape = geometry_.groups[g];
  // No pair's delay moves by more than half a sample from a cell to the next. A group on one
  // line is searched from one end of the line to the other, in front of it.
  const double cellDeg =
      std::min(kCoarsestCellDeg, 0.5 / std::max(group.widest * samplesPerMetre, 1e-9) / kRadians);
  const double spanDeg = shape.onOneLine ? 180.0 : 360.0;
  grid = Grid{};
  grid.samplesPerMetre = samplesPerMetre;
  grid.firstDeg = shape.onOneLine ? shape.facingDeg - 90.0 : 0.0;
  grid.cells = static_cast<int>(std::ceil(spanDeg / cellDeg)) + (shape.onOneLine ? 1 : 0);
  grid.stepDeg = spanDeg / (shape.onOneLine ? grid.cells - 1 : grid.cells);
  const auto cells = static_cast<std::size_t>(grid.cells);
  if (cells * group.pairs.size() > kLargestKeptGrid) {
    return grid;
  }
  grid.whole.resize(cells * group.pairs.size());
  grid.fraction.resize(grid.whole.size());
  std::int32_t lowest = std::numeric_limits<std::int32_t>::max(), highest = -lowest;
  for (std::size_t c = 0; c < cells; ++c) {
    delaysAt(group, grid.firstDeg + static_cast<double>(c) * grid.stepDeg, samplesPerMetre,
             delays_);
    for (std::size_t p = 0; p < group.pairs.size(); ++p) {
      const SplitDelay split = splitDelay(delays_[p]);
      grid.whole[p * cells + c] = split.whole;
      grid.fraction[p * cells + c] = split.fraction;
      lowest = std::min(lowest, split.whole);
      highest = std::max(highest, split.whole + 1);
    }
  }
  // Each cell's place in the window.
  for (std::int32_t &whole : grid.whole) {
    whole -= lowest;
  }
  grid.lowest = lowest;
  grid.windowWidth = static_cast<std::size_t>(highest - lowest) + 1;
  return grid;
}

void ArrayDirection::steerGrid(const Group &group, double samplesPerMetre) {
  const Grid &grid = group.grid;
  const auto cells = static_cast<std::size_t>(grid.cells);
  steered_.assign(cells, 0.0);
  if (grid.whole.empty()) {
    for (std::size_t c = 0; c < cells; ++c) {
      delaysAt(group, grid.firstDeg + static_cast<double>(c) * grid.stepDeg, samplesPerMetre,
               delays_);
      for (std::size_t p = 0; p < group.pairs.size(); ++p) {
        steered_[c] += LagReader(pairs_[group.pairs[p]].lagPlot).linear(delays_[p]);
      }
    }
    return;
  }
  // Pair by pair, each cell adding the pair's coefficients read straight between whole lags
  // from a window of the few lags its delays reach, which reads 0 beyond the axis as the
  // axis does.
  windows_.resize(grid.windowWidth);
  for (std::size_t p = 0; p < group.pairs.size(); ++p) {
    fillLagWindow(LagAxis(pairs_[group.pairs[p]].lagPlot), grid.lowest, windows_);
    const std::int32_t *place = grid.whole.data() + p * cells;
    const double *fraction = grid.fraction.data() + p * cells;
    for (std::size_t c = 0; c < cells; ++c) {
      const double below = windows_[place[c]], above = windows_[place[c] + 1];
      steered_[c] += below + fraction[c] * (above - below);
    }
  }
}

ArrayDirection::PairDelay ArrayDirection::pairDelayNear(Pair &pair, double expected,
                                                        std::int32_t reach) {
  const LagReader lags(pair.lagPlot);
  const auto nearest = static_cast<std::int32_t>(std::lround(expected));
  std::int32_t best = nearest - reach;
  for (std::int32_t k = nearest - reach; k <= nearest + reach; ++k) {
    best = lags.at(k) > lags.at(best) ? k : best;
  }
  if (!(lags.at(best) > 0.0) || std::abs(best) >= lags.longestDelay()) {
    return {expected, kUnknown};
  }
  if (pair.refinedLag != best) {
    const SubsampleEstimate estimate =
        estimateSubsample(lags.axis(), best, CrossWeighting::PhaseTransform);
    pair.refinedLag = best;
    pair.refinedOffset = estimate.offset;
    pair.refinedSd = estimate.sdSamples;
  }
  return {best + pair.refinedOffset, pair.refinedSd};
}

GroupDirection ArrayDirection::direct(std::size_t g, const ArrayInputs &inputs) {
  const TransducerGroup &shape = geometry_.groups[g];
  Group &group = groups_[g];
  GroupDirection found;
  found.ambiguous = shape.onOneLine;
  const std::size_t pairCount = group.pairs.size();
  const double samplesPerMetre = inputs.rate / inputs.speedOfSound;
  const Grid &grid = gridFor(g, samplesPerMetre);
  const double firstDeg = grid.firstDeg, stepDeg = grid.stepDeg;
  const int cells = grid.cells;

  steerGrid(group, samplesPerMetre);
  double bestDeg = firstDeg;
  double bestPower = -kUnknown;
  bool anySound = false;
  for (int c = 0; c < cells; ++c) {
    const double power = steered_[static_cast<std::size_t>(c)];
    anySound = anySound || power != 0.0;
    if (power > bestPower) {
      bestPower = power;
      bestDeg = firstDeg + c * stepDeg;
    }
  }
  if (!anySound) {
    return found;
  }
  const auto clampToLine = [&](double azimuthDeg) {
    return shape.onOneLine ? std::clamp(azimuthDeg, firstDeg, firstDeg + 180.0) : azimuthDeg;
  };

  // Each pair's peak near the delay an azimuth gives.
  std::vector<PairDelay> &delays = pairDelays_;
  delays.assign(pairCount, {});
  const auto takeDelaysNear = [&](double azimuthDeg) {
    delaysAt(group, azimuthDeg, samplesPerMetre, delays_);
    for (std::size_t p = 0; p < pairCount; ++p) {
      delays[p] = pairDelayNear(pairs_[group.pairs[p]], delays_[p], kPeakReach);
    }
  };
  // Gauss-Newton on the azimuth over the pairs' delays, weighed by their variances.
  const auto leastSquares = [&](double azimuthDeg) {
    for (int step = 0; step < kLeastSquaresSteps; ++step) {
      delaysAt(group, azimuthDeg, samplesPerMetre, delays_);
      slopesAt(group, azimuthDeg, samplesPerMetre, slopes_);
      double gradient = 0.0, curvature = 0.0;
      for (std::size_t p = 0; p < pairCount; ++p) {
        if (!std::isfinite(delays[p].sd) || delays[p].sd <= 0.0) {
          continue;
        }
        const double weight = 1.0 / (delays[p].sd * delays[p].sd);
        const double slope = slopes_[p];
        gradient += weight * slope * (delays[p].delay - delays_[p]);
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
      if (steeredBandLimited(group, a, samplesPerMetre) <
          steeredBandLimited(group, b, samplesPerMetre)) {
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
    for (std::size_t p = 0; p < pairCount; ++p) {
      Pair &pair = pairs_[group.pairs[p]];
      const auto reach = static_cast<std::int32_t>(
          std::ceil(std::hypot(pair.baseline.x, pair.baseline.y) * samplesPerMetre) + 1);
      delays[p] = pairDelayNear(pair, 0.0, reach);
    }
    // The cell whose delays the pairs' own delays fit best starts the least squares.
    double start = firstDeg, leastCost = kUnknown;
    for (int c = 0; c < cells; ++c) {
      const double cellAzimuth = firstDeg + c * stepDeg;
      delaysAt(group, cellAzimuth, samplesPerMetre, delays_);
      double cost = 0.0;
      for (std::size_t p = 0; p < pairCount; ++p) {
        const double miss = delays[p].delay - delays_[p];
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
  found.power = std::clamp(1000.0 * steeredBandLimited(group, azimuth, samplesPerMetre) /
                               static_cast<double>(pairCount),
                           0.0, 1000.0);
  found.detected = found.power > inputs.threshold;

  // The azimuth's variance from the pairs' delays near it, whose errors are alike where two
  // pairs share a transducer: half of each one's when they share one, as they would be if
  // each transducer's own noise moved each delay it is in.
  takeDelaysNear(azimuth);
  slopesAt(group, azimuth, samplesPerMetre, slopes_);
  double information = 0.0, spread = 0.0;
  for (std::size_t p = 0; p < pairCount; ++p) {
    const double sdP = delays[p].sd;
    if (!std::isfinite(sdP) || sdP <= 0.0) {
      continue;
    }
    const double weighedSlope = slopes_[p] / (sdP * sdP);
    information += weighedSlope * slopes_[p];
    for (std::size_t q = 0; q < pairCount; ++q) {
      const double sdQ = delays[q].sd;
      if (!std::isfinite(sdQ) || sdQ <= 0.0) {
        continue;
      }
      const ChannelPair a = pairs_[group.pairs[p]].channels, b = pairs_[group.pairs[q]].channels;
      const double shared = 0.5 * ((a.first == b.first) + (a.second == b.second) -
                                   (a.first == b.second) - (a.second == b.first));
      spread += weighedSlope * shared * sdP * sdQ * slopes_[q] / (sdQ * sdQ);
    }
  }
  const double sd = information > 0.0 ? std::sqrt(spread) / information / kRadians : kUnknown;
  found.azimuthSdDeg = std::isfinite(sd) ? std::min(sd, kWidestAzimuthSd) : kWidestAzimuthSd;
  return found;
}

void ArrayDirection::steeredResponse(std::size_t group, std::span<double> power) const {
  std::fill(power.begin(), power.end(), 0.0);
  if (power.empty() || !(lastRate_ > 0) || !(lastSpeedOfSound_ > 0.0) || group >= groups_.size() ||
      pairs_[groups_[group].pairs.front()].lagPlot.empty()) {
    return;
  }
  const double samplesPerMetre = lastRate_ / lastSpeedOfSound_;
  const std::vector<std::size_t> &pairs = groups_[group].pairs;
  const double widest = groups_[group].widest;
  // Each pair's lags as a window about the zero lag. A read of a delay farther than the axis
  // and the interpolation's reach gives 0; any other lies within that or the widest
  // baseline's delay, and reads the window only.
  const std::int32_t farthest =
      LagAxis(pairs_[pairs.front()].lagPlot).longestDelay() + kInterpolationReach + 1;
  const std::int32_t reach =
      static_cast<std::int32_t>(
          std::min(std::ceil(widest * samplesPerMetre) + 1.0, static_cast<double>(farthest))) +
      kInterpolationReach;
  const auto width = static_cast<std::size_t>(2 * reach + 1);
  std::vector<double> windows(pairs.size() * width);
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    fillLagWindow(LagAxis(pairs_[pairs[p]].lagPlot), -reach,
                  std::span(windows).subspan(p * width, width));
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
      for (std::size_t p = 0; p < pairs.size(); ++p) {
        const PlanePoint b = pairs_[pairs[p]].baseline;
        const double delay = (b.x * u.x + b.y * u.y) * samplesPerMetre;
        if (std::fabs(delay) <= farthest) {
          sum += table.read(windows.data() + p * width + reach, delay);
        }
      }
      highest = std::max(highest, sum);
    }
    power[i] = std::min(1000.0 * highest / static_cast<double>(pairs.size()), 1000.0);
  }
}

} // namespace bs
