/*
 * Thins a stream of array runs into a time-ordered queue that displays can read by age. trailRun
 * first narrows a run to a small record; add then lets it compete with the newest record of the
 * same slot, or appends it and prunes the front. The readers need clock times that never fall
 * along the queue, so add raises an early clock before it stores anything.
 */
#include "gui/widgets/array_trail.h"

#include "base/plane.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace bs {

namespace {

// Of two runs in one slot, the one the displays would rather show.
auto rank(const TrailRun &run) {
  int detected = 0;
  float power = 0.0F;
  for (std::size_t g = 0; g < run.groups; ++g) {
    detected += run.directions[g].detected ? 1 : 0;
    power += run.directions[g].power;
  }
  // Tuples compare from left to right, so a fix beats any number of detections and power only
  // settles ties.
  return std::make_tuple(run.fix.has_value(), detected, power);
}

} // namespace

TrailRun trailRun(const ArrayRun &run, double clockS) {
  TrailRun kept;
  kept.clockS = clockS;
  kept.timeS = run.timeS;
  kept.utc = run.utc;
  kept.groups = static_cast<std::uint8_t>(std::min(run.directions.size(), kMostGroups));
  for (std::size_t g = 0; g < kept.groups; ++g) {
    const GroupDirection &from = run.directions[g];
    TrailDirection &to = kept.directions[g];
    if (from.azimuthDeg) {
      to.azimuthDeg = static_cast<float>(*from.azimuthDeg);
    }
    to.sdDeg = static_cast<float>(from.azimuthSdDeg.value_or(kWidestAzimuthSd));
    to.power = static_cast<float>(from.power);
    to.detected = from.detected;
    to.ambiguous = from.ambiguous;
  }
  kept.fix = run.fix.position;
  kept.majorM = static_cast<float>(run.fix.majorM);
  kept.minorM = static_cast<float>(run.fix.minorM);
  kept.angleDeg = static_cast<float>(run.fix.angleDeg);
  kept.noFix = run.fix.reason;
  return kept;
}

ArrayTrail::ArrayTrail(double keptSeconds, double slotSeconds)
    : keptSeconds_(keptSeconds), slotSeconds_(slotSeconds) {}

void ArrayTrail::add(const ArrayRun &run, double clockS) {
  TrailRun taken = trailRun(run, clockS);
  if (!runs_.empty()) {
    TrailRun &last = runs_.back();
    taken.clockS = std::max(taken.clockS, last.clockS);
    // A stream that starts again begins at an earlier time: a slot of its own.
    const bool sameSlot =
        slotSeconds_ > 0.0 && taken.timeS >= last.timeS &&
        std::floor(taken.timeS / slotSeconds_) == std::floor(last.timeS / slotSeconds_);
    if (sameSlot) {
      // The strict comparison leaves the earlier run in place on a tie. With slots of 0.05 s,
      // times 1.01 and 1.04 share slot 20, while 1.06 opens slot 21.
      if (rank(taken) > rank(last)) {
        taken.serial = ++serial_;
        last = taken;
      }
      return;
    }
  }
  taken.serial = ++serial_;
  runs_.push_back(taken);
  prune(taken.clockS);
}

void ArrayTrail::clear() {
  runs_.clear();
  ++clearings_;
}

void ArrayTrail::prune(double nowS) {
  const double oldestKept = nowS - keptSeconds_;
  while (!runs_.empty() && runs_.front().clockS < oldestKept) {
    runs_.pop_front();
  }
}

TrailRuns ArrayTrail::since(double fromS) const {
  // The binary search needs clock times in order. Use up the range before the trail next changes,
  // as a push invalidates deque iterators.
  const auto first = std::partition_point(
      runs_.begin(), runs_.end(), [fromS](const TrailRun &run) { return run.clockS < fromS; });
  return {first, runs_.end()};
}

ArrayTrail wholeTrail(const std::vector<ArrayRun> &runs) {
  // The oldest time kept is then minus infinity, and a slot length of zero switches the slot test
  // off.
  ArrayTrail trail(std::numeric_limits<double>::infinity(), 0.0);
  for (const ArrayRun &run : runs) {
    trail.add(run, run.timeS);
  }
  return trail;
}

// Facing 0 and azimuth 30 give -180 - 30 = -210, the same direction as 150.
double mirroredAzimuth(double azimuthDeg, double facingDeg) {
  // The line runs at facing - 90 degrees; a reflection about it turns a by twice the gap.
  return wrapDegrees(2.0 * (facingDeg - 90.0) - azimuthDeg);
}

} // namespace bs
