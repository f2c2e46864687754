#pragma once

#include "analysis/scene.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace bs {

// The places that the bearing is drawn from, in twips in the scene's own coordinates: the
// left and top of the left transducer mark X1, the left of the right mark X2 and the scene's
// outer height.
struct SceneGeometry {
  double x1Left = 840;
  double x1Top = 360;
  double x2Left = 2760;
  double sceneHeight = 5055;
};

// What the bearing scene shows after a detection: it is cleared and these lines are drawn,
// the black reference line first. bearVal is the new text of the bearing box, or none when
// the box keeps its text (the path difference is not shorter than the transducer spacing).
struct BearingDrawing {
  std::array<SceneLine, 2> lineStore{};
  std::size_t lineCount = 0;
  std::optional<std::string> bearVal;
  // The bearing shown, in degrees, as bearVal holds it before its rounding.
  std::optional<double> bearingDeg;

  std::span<const SceneLine> lines() const { return {lineStore.data(), lineCount}; }
};

// The bearing of a delay between the transducers, in a flat model: the line starts midway
// between the marks and runs down to the scene's bottom edge, leaning by the angle whose sine
// is the acoustic path difference over the transducer spacing. A positive delay (the sound
// reached the left transducer first) gives a positive angle; `reflect` turns it over, so that
// the line then leans toward the left mark.
//
// speedOfSound in m/s and separation in metres must be finite, the separation not 0.
BearingDrawing drawBearing(double delayMs, double speedOfSound, double separation, bool reflect,
                           const SceneGeometry &scene);

} // namespace bs
