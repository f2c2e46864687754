#include "analysis/bearing.h"

#include "base/number_picture.h"
#include "base/rounding.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

namespace bs {

namespace {

constexpr int kReferenceWidthPx = 1;
constexpr int kBearingWidthPx = 5;
// The scene cannot draw to a coordinate this far out.
constexpr std::int64_t kFarthestEndX = 32000;

void addLine(BearingDrawing &drawing, const SceneLine &line) {
  drawing.lineStore[drawing.lineCount++] = line;
}

} // namespace

BearingDrawing drawBearing(double delayMs, double speedOfSound, double separation, bool reflect,
                           const SceneGeometry &scene) {
  BearingDrawing drawing;

  const std::int32_t xLeft = roundToInt16(scene.x1Left);
  const std::int32_t xRight = roundToInt16(scene.x2Left);
  const double centre = roundToInt16(static_cast<double>(xLeft + xRight) / 2.0);
  const double top = roundToInt16(scene.x1Top);
  const double bottom = roundToInt16(scene.sceneHeight);
  addLine(drawing, {centre, top, centre, bottom, kReferenceWidthPx, kBlack});

  // Metres of path difference over the separation in metres is the fraction of the baseline;
  // times the spacing of the marks it is twips at the scene's scale.
  const double spacing = xRight - xLeft;
  const double path = delayMs * speedOfSound / 1000.0 * spacing / separation;
  // A path not shorter than the baseline has no direction; so has a baseline that is not
  // positive. Written so that a NaN path also stops here.
  if (!(std::fabs(path) < spacing)) {
    return drawing;
  }

  double angle = std::asin(path / spacing);
  if (angle == 0.0) {
    drawing.bearVal = "0.0";
    drawing.bearingDeg = 0.0;
    addLine(drawing, {centre, top, centre, bottom, kBearingWidthPx, kRed});
    return drawing;
  }
  if (reflect) {
    angle = -angle;
  }
  const double degrees = angle * 180.0 / std::numbers::pi;
  drawing.bearVal = formatPicture(degrees, "###.##");
  drawing.bearingDeg = degrees;

  const std::int32_t endX =
      roundToInt32(centre + std::tan(angle) * (scene.sceneHeight - scene.x1Top));
  if (std::llabs(endX) >= kFarthestEndX) {
    return drawing;
  }
  addLine(drawing, {centre, top, static_cast<double>(endX), bottom, kBearingWidthPx, kRed});
  return drawing;
}

} // namespace bs
