#pragma once

// Arrays and runs of them as the array's displays are fed in the tests.

#include "analysis/array_run.h"

#include <optional>
#include <variant>
#include <vector>

namespace bs::test {

inline ArrayGeometry geometryOf(const ArrayLayout &layout) {
  return std::get<ArrayGeometry>(makeArrayGeometry(layout));
}

// A square of four, 0.5 m a side, about the origin.
inline ArrayGeometry square() {
  return geometryOf({{{-0.25, -0.25}, {0.25, -0.25}, {0.25, 0.25}, {-0.25, 0.25}}, {}});
}

// Two pairs on the x axis, their centres 100 m apart at x = -50 and 50.
inline ArrayGeometry twoPairs() {
  return geometryOf({{{-51, 0}, {-49, 0}, {49, 0}, {51, 0}}, {{1, 2}, {3, 4}}});
}

// Two transducers on the x axis: a line that faces +y.
inline ArrayGeometry pair() { return geometryOf({{{-1, 0}, {1, 0}}, {}}); }

inline GroupDirection directionOf(std::optional<double> azimuthDeg, double sdDeg, double power,
                                  bool detected, bool ambiguous = false) {
  GroupDirection direction;
  direction.azimuthDeg = azimuthDeg;
  direction.azimuthSdDeg = sdDeg;
  direction.power = power;
  direction.detected = detected;
  direction.ambiguous = ambiguous;
  return direction;
}

inline GroupDirection detectedAt(double azimuthDeg, double sdDeg = 0.5, double power = 800.0) {
  return directionOf(azimuthDeg, sdDeg, power, true);
}

inline ArrayRun runOf(double timeS, std::vector<GroupDirection> directions, BearingFix fix = {}) {
  ArrayRun run;
  run.timeS = timeS;
  run.directions = std::move(directions);
  run.fix = fix;
  return run;
}

inline BearingFix fixAt(PlanePoint place, double majorM, double minorM, double angleDeg) {
  BearingFix fix;
  fix.position = place;
  fix.majorM = majorM;
  fix.minorM = minorM;
  fix.angleDeg = angleDeg;
  return fix;
}

} // namespace bs::test
