#include "analysis/bearing.h"
#include "base/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace bs {
namespace {

// The start-up layout: marks at 840 and 2760 twips, 360 from the top, a scene 5055 high.
const SceneGeometry kStartUp;
const SceneLine kReference{1800, 360, 1800, 5055, 1, kBlack};

struct BearingCase {
  double delayMs;
  bool reflect;
  std::optional<std::string> bearVal; // none: the box keeps its text
  std::optional<double> endX;         // none: no bearing line
};

TEST(DrawBearing, StartUpGeometryTable) {
  const BearingCase cases[] = {
      // A positive delay (left transducer first) leans toward the left mark when reflected.
      {1.0, true, "-12.71", 741},
      {1.0, false, "12.71", 2859},
      {-1.0, true, "12.71", 2859},
      {-1.0, false, "-12.71", 741},
      {0.5, true, "-6.32", 1280},
      // No delay: a vertical red line over the reference line, whatever the reflect setting.
      {0.0, true, "0.0", 1800},
      {0.0, false, "0.0", 1800},
      // Just inside the baseline (path 1917.7 of 1920): shown, but the end point is too far out.
      {4.54, true, "-87.19", std::nullopt},
      {-4.54, true, "87.19", std::nullopt},
      // A path as long as the baseline or longer has no direction, on either side.
      {1000.0 * 1.5 / 330.0, true, std::nullopt, std::nullopt},
      {5.0, true, std::nullopt, std::nullopt},
      {-5.0, true, std::nullopt, std::nullopt},
      {-100.0, true, std::nullopt, std::nullopt},
      // An end point 31999 twips out is drawn, 32000 is not.
      {4.491497712951451, false, "81.16", 31999},
      {4.491501222824067, false, "81.16", std::nullopt},
      {-4.5, false, "-81.89", -31149},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.delayMs << (c.reflect ? " reflected" : ""));
    const BearingDrawing drawing = drawBearing(c.delayMs, 330.0, 1.5, c.reflect, kStartUp);
    ASSERT_GE(drawing.lines().size(), 1u);
    EXPECT_EQ(drawing.lines()[0], kReference);
    EXPECT_EQ(drawing.bearVal, c.bearVal);
    EXPECT_EQ(drawing.bearingDeg.has_value(), c.bearVal.has_value());
    if (c.endX) {
      ASSERT_EQ(drawing.lines().size(), 2u);
      EXPECT_EQ(drawing.lines()[1], (SceneLine{1800, 360, *c.endX, 5055, 5, kRed}));
    } else {
      EXPECT_EQ(drawing.lines().size(), 1u);
    }
  }
}

TEST(DrawBearing, ASourceInLineWithTheTransducersIsNearlyNinetyDegrees) {
  const double justInside = 1000.0 * 1.5 / 330.0 * (1 - 1e-9);
  const BearingDrawing drawing = drawBearing(justInside, 330.0, 1.5, false, kStartUp);
  ASSERT_TRUE(drawing.bearingDeg);
  EXPECT_NEAR(*drawing.bearingDeg, 90.0, 0.01);
  EXPECT_EQ(drawing.bearVal, "90.");
}

TEST(DrawBearing, TakesTheLayoutAsItIsRoundedToWholeTwips) {
  // Marks at 1000.5 (to 1000) and 3001.5 (to 3002): centre 2001, spacing 2002.
  const SceneGeometry scene{1000.5, 200.4, 3001.5, 4000.6};
  const BearingDrawing drawing = drawBearing(0.0, 330.0, 1.5, true, scene);
  EXPECT_EQ(drawing.lines()[0], (SceneLine{2001, 200, 2001, 4001, 1, kBlack}));
  // The drop to the bottom is taken from the unrounded top and height: 3800.2.
  const double r = 1.0 * 330.0 / 1000.0 / 1.5;
  const BearingDrawing leaning = drawBearing(1.0, 330.0, 1.5, false, scene);
  ASSERT_EQ(leaning.lines().size(), 2u);
  EXPECT_EQ(leaning.lines()[1].x2, roundHalfEven(2001 + r / std::sqrt(1 - r * r) * 3800.2));
}

TEST(DrawBearing, ABaselineThatIsNotPositiveDrawsOnlyTheReference) {
  for (const double x2 : {840.0, 600.0}) {
    const BearingDrawing drawing = drawBearing(1.0, 330.0, 1.5, true, {840, 360, x2, 5055});
    EXPECT_EQ(drawing.lines().size(), 1u) << x2;
    EXPECT_FALSE(drawing.bearVal) << x2;
  }
}

} // namespace
} // namespace bs
