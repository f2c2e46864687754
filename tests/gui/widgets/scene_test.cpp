#include "gui/widgets/bearing_scene_widget.h"
#include "gui/widgets/twips.h"
#include "test_support.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <limits>

namespace bs {
namespace {

using testing::isReddish;

TEST(Twips, FifteenToAPixelRoundedHalfToEven) {
  const std::pair<double, int> cases[] = {{0, 0},      {840, 56},  {14505, 967}, {7, 0},
                                          {8, 1},      {22.5, 2},  {37.5, 2},    {-22.5, -2},
                                          {767.1, 51}, {5055, 337}};
  for (const auto &[twips, pixels] : cases) {
    EXPECT_EQ(twipsToPixels(twips), pixels) << twips;
  }
  EXPECT_EQ(twipsToRect(120, 2880, 6135, 375), QRect(8, 192, 409, 25));
  EXPECT_EQ(pixelsToTwips(337), 5055);
}

class SceneTest : public ::testing::Test {
protected:
  SceneTest() { scene.resize(twipsToSize(4095, 5055)); }
  QRgb pixelAt(double xTwips, double yTwips) {
    return scene.grab().toImage().pixel(twipsToPoint(xTwips, yTwips));
  }
  BearingSceneWidget scene;
};

TEST_F(SceneTest, KeepsItsLinesAcrossRepaintsUntilCleared) {
  EXPECT_EQ(scene.heightTwips(), 5055);
  const SceneLine reference{1800, 360, 1800, 5055, 1, kBlack};
  const SceneLine bearing{1800, 360, 767, 5055, 5, kRed};
  scene.setLines(std::vector{reference, bearing});
  scene.show();
  scene.repaint();
  QApplication::processEvents();
  // Halfway down the bearing line, and again after another repaint.
  EXPECT_TRUE(isReddish(pixelAt((1800 + 767) / 2.0, (360 + 5055) / 2.0)));
  scene.update();
  QApplication::processEvents();
  EXPECT_TRUE(isReddish(pixelAt((1800 + 767) / 2.0, (360 + 5055) / 2.0)));
  EXPECT_EQ(qGray(pixelAt(1800, 3000)), 0);
  EXPECT_EQ(pixelAt(3500, 4000), qRgb(255, 255, 255));

  scene.clearLines();
  EXPECT_EQ(pixelAt((1800 + 767) / 2.0, (360 + 5055) / 2.0), qRgb(255, 255, 255));
}

// A zoomed window resizes the scene: the drawing keeps its place in it until the next one.
TEST_F(SceneTest, ScalesItsLinesWithItsSize) {
  scene.setLines(std::vector{SceneLine{1800, 360, 767, 5055, 5, kRed}});
  scene.resize(scene.size() * 2);
  EXPECT_EQ(scene.lines().size(), 1u);
  EXPECT_TRUE(isReddish(pixelAt(1800 + 767, 360 + 5055)));
  EXPECT_FALSE(isReddish(pixelAt((1800 + 767) / 2.0, (360 + 5055) / 2.0)));
}

TEST_F(SceneTest, CutsLinesAtItsEdgesAndSkipsLinesWithNoPlace) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Far beyond the right edge, the part inside is still drawn.
  scene.setLines(std::vector{SceneLine{1800, 360, 105090, 5055, 5, kRed},
                             SceneLine{nan, 0, 10, 10, 5, kRed}, SceneLine{0, 0, inf, 10, 5, kRed},
                             SceneLine{-1e300, -1e300, 1e300, 1e300, 0, kRed},
                             SceneLine{-5000, -5000, -100, -100, 3, kRed}});
  EXPECT_TRUE(isReddish(pixelAt(1800 + (105090 - 1800) * 0.01, 360 + 4695 * 0.01)));
  EXPECT_EQ(pixelAt(3000, 4500), qRgb(255, 255, 255));
}

TEST_F(SceneTest, ColoursCarryRedInTheLowByteAndChildrenStayOnTop) {
  EXPECT_EQ(sceneColour(kRed), QColor(255, 0, 0));
  EXPECT_EQ(sceneColour(0xFF0000), QColor(0, 0, 255));
  EXPECT_EQ(sceneColour(kBlack), QColor(0, 0, 0));

  QLabel mark("X", &scene);
  mark.setGeometry(twipsToRect(840, 360, 255, 255));
  mark.setAutoFillBackground(true);
  QPalette palette = mark.palette();
  palette.setColor(QPalette::Window, Qt::green);
  mark.setPalette(palette);
  scene.setLines(std::vector{SceneLine{0, 400, 4095, 400, 5, kRed}});
  EXPECT_EQ(qGreen(pixelAt(1080, 400)), 255);
  EXPECT_TRUE(isReddish(pixelAt(3000, 400)));
}

} // namespace
} // namespace bs
