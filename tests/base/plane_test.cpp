#include "base/plane.h"

#include <gtest/gtest.h>

#include <cmath>

namespace bs {
namespace {

TEST(Plane, ASourceWalksItsPathOutAndBackOrRoundAndRound) {
  const SourcePath line{{{0, 0}, {10, 0}, {10, 5}}, 5.0}; // 15 m long
  struct Case {
    double seconds;
    PlanePoint at;
  };
  for (const Case c :
       {Case{0, {0, 0}}, Case{1, {5, 0}}, Case{2, {10, 0}}, Case{2.5, {10, 2.5}}, Case{3, {10, 5}},
        Case{4, {10, 0}}, Case{5, {5, 0}}, Case{6, {0, 0}}, Case{7, {5, 0}}, Case{-1, {0, 0}}}) {
    SCOPED_TRACE(c.seconds);
    const PlanePoint at = placeOnPath(line, c.seconds);
    EXPECT_NEAR(at.x, c.at.x, 1e-9);
    EXPECT_NEAR(at.y, c.at.y, 1e-9);
  }
  const SourcePath loop{{{0, 0}, {4, 0}, {4, 4}, {0, 0}}, 1.0};
  const double round = 8.0 + std::sqrt(32.0);
  EXPECT_NEAR(placeOnPath(loop, round + 1.0).x, 1.0, 1e-9);
  // One place, no speed, no places: the source holds.
  EXPECT_EQ(placeOnPath({{{3, 4}}, 10.0}, 5.0), (PlanePoint{3, 4}));
  EXPECT_EQ(placeOnPath({{{3, 4}, {5, 4}}, 0.0}, 5.0), (PlanePoint{3, 4}));
  EXPECT_EQ(placeOnPath({{}, 1.0}, 5.0), (PlanePoint{}));
}

TEST(Plane, ACirclingPathGoesRoundOnceAPeriodAtItsRange) {
  const PlanePoint centre{100, -50};
  const SourcePath path = circlingPath(centre, 200.0, 30.0, 60.0);
  for (const double seconds : {0.0, 7.0, 15.0, 30.0, 45.0, 60.0, 75.0}) {
    SCOPED_TRACE(seconds);
    const PlanePoint at = placeOnPath(path, seconds);
    EXPECT_NEAR(planeDistance(at, centre), 200.0, 0.05);
    const double azimuth = compassAzimuth({at.x - centre.x, at.y - centre.y});
    EXPECT_NEAR(wrapDegrees(azimuth - 30.0 - 6.0 * seconds + 0.5) - 0.5, 0.0, 0.01);
  }
  const SourcePath held = circlingPath(centre, 200.0, 90.0, 0.0);
  EXPECT_NEAR(placeOnPath(held, 9.0).x, 300.0, 1e-9);
}

} // namespace
} // namespace bs
