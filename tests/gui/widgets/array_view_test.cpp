// The array's displays: the trail of runs they keep, the plan of bearings and fixes and the
// steered response round the circle, read under the pointer and by the pixels they draw.
#include "base/plane.h"
#include "gui/widgets/array_plan_widget.h"
#include "gui/widgets/array_response_widget.h"
#include "gui/widgets/array_trail.h"
#include "gui/widgets/plot_style.h"
#include "test_support.h"
#include "tests/gui/array_runs.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace bs {
namespace {

using namespace test;
using testing::darkPalette;

// The fix of the two pairs at (0, 100): each one's bearing toward it.
ArrayRun fixAtHundred(double timeS) {
  const BearingFix fix = fixAt({0.0, 100.0}, 20.0, 5.0, 90.0);
  const double toFix = compassAzimuth({50.0, 100.0});
  return runOf(timeS, {detectedAt(toFix), detectedAt(360.0 - toFix)}, fix);
}

QPoint pixel(QPointF at) { return at.toPoint(); }

// How far a pixel's colour lies from the ground's, 0 to 765.
int distanceFrom(QRgb pixel, QRgb ground) {
  return std::abs(qRed(pixel) - qRed(ground)) + std::abs(qGreen(pixel) - qGreen(ground)) +
         std::abs(qBlue(pixel) - qBlue(ground));
}

// The largest distance from the ground among the pixels within `reach` of `at`: a line drawn
// there shows, whatever its antialiasing.
int strongestNear(const QImage &image, QPoint at, QRgb ground, int reach = 1) {
  EXPECT_TRUE(image.valid(at)) << at.x() << ", " << at.y();
  int strongest = 0;
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      strongest = std::max(strongest, distanceFrom(image.pixel(at + QPoint(dx, dy)), ground));
    }
  }
  return strongest;
}

TEST(ArrayTrail, KeepsOneRunPerSlotAndDropsTheOld) {
  ArrayTrail trail(600.0, 0.05);
  // Three runs in one 50 ms slot: the one with a fix stays, whatever its order.
  trail.add(runOf(10.00, {detectedAt(30), detectedAt(40, 0.5, 900)}), 1.0);
  trail.add(fixAtHundred(10.02), 1.1);
  trail.add(runOf(10.04, {detectedAt(50), detectedAt(60)}), 1.2);
  ASSERT_EQ(trail.size(), 1u);
  EXPECT_TRUE(trail.runs().back().fix);
  // A stream that starts again has slots of its own; a clock that goes back is held.
  trail.add(runOf(0.5, {detectedAt(70), {}}), 0.5);
  ASSERT_EQ(trail.size(), 2u);
  EXPECT_EQ(trail.runs().back().clockS, 1.1);
  EXPECT_FALSE(trail.runs().back().directions[1].azimuthDeg);
  // Ten minutes on, the first two are gone.
  trail.add(runOf(1.0, {detectedAt(80), detectedAt(90)}), 601.5);
  ASSERT_EQ(trail.size(), 1u);
  trail.prune(1202.0);
  EXPECT_TRUE(trail.empty());
}

// Fifteen minutes of 256-frame blocks at 48000 per second, the shortest an array is run
// with, stay within the slots: a few MB.
TEST(ArrayTrail, ShortBlocksStayWithinTheSlots) {
  ArrayTrail trail;
  const double block = 256.0 / 48000.0;
  std::vector<GroupDirection> four(4, detectedAt(10.0));
  for (double t = block; t < ArrayTrail::kKeptSeconds + 60.0; t += block) {
    trail.add(runOf(t, four), t);
  }
  const auto most = static_cast<std::size_t>(ArrayTrail::kKeptSeconds / ArrayTrail::kSlotSeconds);
  EXPECT_LE(trail.size(), most + 1);
  EXPECT_GE(trail.size(), most - 1);
  EXPECT_LT(trail.size() * sizeof(TrailRun), 4u << 20);
}

TEST(ArrayTrail, TheMirrorOfAnAzimuthLiesBehindItsLine) {
  // A line along x facing +y; a line along y facing +x.
  EXPECT_DOUBLE_EQ(mirroredAzimuth(30.0, 0.0), 150.0);
  EXPECT_DOUBLE_EQ(mirroredAzimuth(350.0, 0.0), 190.0);
  EXPECT_DOUBLE_EQ(mirroredAzimuth(60.0, 90.0), 300.0);
}

struct PlanFixture {
  ArrayTrail trail;
  ArrayPlanWidget plan{trail};
  double now = 1000.0;

  explicit PlanFixture(const ArrayGeometry &geometry, const QPalette &palette = QPalette()) {
    plan.setPalette(palette);
    plan.resize(600, 500);
    plan.setArray(geometry);
  }
  void add(const ArrayRun &run, double ageS) {
    trail.add(run, now - ageS);
    plan.setFrame({now - 300.0, now});
  }
  QImage image() { return plan.grab().toImage(); }
  QRgb ground() { return plotColours(plan.palette()).ground.rgb(); }
  // The pixel `metres` out from `from` toward `azimuthDeg`.
  QPoint along(PlanePoint from, double azimuthDeg, double metres) const {
    const PlanePoint u = compassVector(azimuthDeg);
    return pixel(plan.pixelOf({from.x + metres * u.x, from.y + metres * u.y}));
  }
};

TEST(ArrayPlan, ReadsPlacesRangesAndTheFixUnderThePointer) {
  PlanFixture f(twoPairs());
  f.add(fixAtHundred(5.0), 1.0);
  ASSERT_TRUE(f.plan.fitsView());
  EXPECT_EQ(f.plan.readoutAt(f.plan.pixelOf({0.0, 100.0})),
            "x 0.0 m, y 100.0 m\n"
            "from group 1: 111.8 m at 26.6\u00b0\n"
            "from group 2: 111.8 m at 333.4\u00b0\n"
            "fix at 0.0, 100.0 m, 5.0 s into the stream\n"
            "2-sigma ellipse 20 by 5.0 m, major axis at 90.0\u00b0");
  // Off the fix: the place alone; a fix with a clock time gives it.
  const QString beside = f.plan.readoutAt(f.plan.pixelOf({-50.0, 20.0}));
  EXPECT_TRUE(beside.startsWith("x -50.0 m, y 20.0 m\nfrom group 1: 20.0 m at 0.0\u00b0\n"))
      << beside.toStdString();
  EXPECT_FALSE(beside.contains("fix")) << beside.toStdString();
  ArrayRun timed = fixAtHundred(6.0);
  timed.utc = UtcTime(std::chrono::milliseconds(1798975496789));
  f.add(timed, 0.5);
  EXPECT_TRUE(f.plan.readoutAt(f.plan.pixelOf({0.0, 100.0}))
                  .contains("fix at 0.0, 100.0 m, 2027-01-03T11:24:56.789Z"));
  // Without groups, from the array's centre.
  PlanFixture single(square());
  EXPECT_TRUE(single.plan.readoutAt(single.plan.pixelOf({0.3, 0.4}))
                  .contains("from the centre: 0.500 m at 36.9\u00b0"))
      << single.plan.readoutAt(single.plan.pixelOf({0.3, 0.4})).toStdString();
  EXPECT_EQ(single.plan.readoutAt(QPointF(1, 1)), "") << "outside the plan";
}

TEST(ArrayPlan, DrawsRaysAndEllipsesWhereTheyBelong) {
  PlanFixture f(twoPairs());
  const ArrayRun run = fixAtHundred(5.0);
  f.add(run, 1.0);
  const QImage image = f.image();
  const QRgb ground = f.ground();
  const PlanePoint first{-50.0, 0.0};
  const double toFix = *run.directions[0].azimuthDeg;
  // Along the first group's ray, near and beyond the fix; beside it, nothing.
  for (const double metres : {40.0, 118.0}) {
    EXPECT_GT(strongestNear(image, f.along(first, toFix, metres), ground), 150) << metres;
  }
  EXPECT_LT(strongestNear(image, f.along(first, toFix + 25.0, 60.0), ground), 40);
  // The ellipse's major axis runs along x, 20 m each way; 10 m up lies inside it, empty.
  const QRgb ellipse = strongestNear(image, pixel(f.plan.pixelOf({20.0, 100.0})), ground);
  EXPECT_GT(ellipse, 150);
  EXPECT_LT(strongestNear(image, pixel(f.plan.pixelOf({10.0, 103.0})), ground), 40);
  EXPECT_GT(strongestNear(image, pixel(f.plan.pixelOf({0.0, 105.0})), ground), 150);
  // The fix is reddish: the level colour of the plots.
  bool reddish = false;
  for (int dx = -2; dx <= 2; ++dx) {
    reddish |= testing::isReddish(image.pixel(pixel(f.plan.pixelOf({0.0, 100.0})) + QPoint(dx, 0)));
  }
  EXPECT_TRUE(reddish);
}

// The newest run is drawn strongest, older ones fainter, and those before the frame not at
// all; the frame follows the span.
TEST(ArrayPlan, FadesWithAgeAndLeavesOutWhatIsOlderThanTheSpan) {
  PlanFixture f(square());
  const PlanePoint centre{0.0, 0.0};
  f.add(runOf(1.0, {detectedAt(200.0)}), 400.0);
  f.add(runOf(2.0, {detectedAt(300.0)}), 240.0);
  f.add(runOf(3.0, {detectedAt(45.0)}), 1.0);
  const QImage image = f.image();
  const QRgb ground = f.ground();
  const int newest = strongestNear(image, f.along(centre, 45.0, 0.5), ground);
  const int older = strongestNear(image, f.along(centre, 300.0, 0.5), ground);
  EXPECT_GT(newest, 150);
  EXPECT_GT(older, 5);
  EXPECT_LT(older, newest / 2);
  EXPECT_LT(strongestNear(image, f.along(centre, 200.0, 0.5), ground), 5);
  // A frame of 15 minutes brings the oldest back.
  f.plan.setFrame({f.now - 900.0, f.now});
  EXPECT_GT(strongestNear(f.image(), f.along(centre, 200.0, 0.5), ground), 5);
}

// The plan keeps its older runs as a layer drawn once and draws the newer over it: drawn as
// runs come, it shows what it would show drawn at once.
TEST(ArrayPlan, DrawnAsRunsComeItShowsWhatItDrawsAtOnce) {
  PlanFixture f(twoPairs());
  for (int i = 0; i < 24; ++i) {
    const PlanePoint place{-100.0 + 4.0 * i, 80.0 + i};
    const double first = compassAzimuth({place.x + 50.0, place.y});
    const double second = compassAzimuth({place.x - 50.0, place.y});
    f.add(
        runOf(i, {detectedAt(first, 0.8), detectedAt(second, 0.8)}, fixAt(place, 6.0, 2.0, first)),
        0.0);
    (void)f.image();
    // Now and then the fading moves on a step, and the older layer is drawn again; the
    // last runs lie over it.
    f.now += i % 7 == 6 ? 10.0 : 0.5;
  }
  const QImage layered = f.image();
  const QImage whole = f.plan.picture().convertToFormat(layered.format());
  int differing = 0;
  for (int y = 0; y < layered.height(); ++y) {
    for (int x = 0; x < layered.width(); ++x) {
      differing += distanceFrom(layered.pixel(x, y), whole.pixel(x, y)) > 40 ? 1 : 0;
    }
  }
  EXPECT_LT(differing, 20);
}

TEST(ArrayPlan, ZoomsAboutThePointerPansAndFitsAgain) {
  PlanFixture f(twoPairs());
  f.add(fixAtHundred(5.0), 1.0);
  const PlanView fitted = f.plan.view();
  const QPointF onFix = f.plan.pixelOf({0.0, 100.0});
  QWheelEvent wheel(onFix, f.plan.mapToGlobal(onFix), {}, QPoint(0, 240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&f.plan, &wheel);
  EXPECT_FALSE(f.plan.fitsView());
  EXPECT_NEAR(f.plan.view().metresPerPixel, fitted.metresPerPixel / 1.5625, 1e-9);
  const QPointF held = f.plan.pixelOf({0.0, 100.0});
  EXPECT_NEAR(held.x(), onFix.x(), 1e-6);
  EXPECT_NEAR(held.y(), onFix.y(), 1e-6);
  QTest::mousePress(&f.plan, Qt::LeftButton, {}, QPoint(300, 250));
  QTest::mouseMove(&f.plan, QPoint(340, 230));
  QTest::mouseRelease(&f.plan, Qt::LeftButton, {}, QPoint(340, 230));
  EXPECT_NEAR(f.plan.pixelOf({0.0, 100.0}).x(), onFix.x() + 40.0, 1e-6);
  EXPECT_NEAR(f.plan.pixelOf({0.0, 100.0}).y(), onFix.y() - 20.0, 1e-6);
  QTest::mouseDClick(&f.plan, Qt::LeftButton, {}, QPoint(340, 230));
  EXPECT_TRUE(f.plan.fitsView());
  EXPECT_NEAR(f.plan.view().metresPerPixel, fitted.metresPerPixel, 1e-12);
}

struct ResponseFixture {
  ArrayResponseWidget widget;

  ResponseFixture(const ArrayGeometry &geometry, const QPalette &palette = QPalette()) {
    widget.setPalette(palette);
    widget.resize(400, 440);
    widget.setArray(geometry);
    widget.setThreshold(500.0);
  }
  QPointF exactlyAt(std::size_t group, double azimuthDeg, double power) const {
    const ArrayResponseWidget::Dial dial = widget.dialOf(group);
    const PlanePoint u = compassVector(azimuthDeg);
    const double r = dial.radius * power / 1000.0;
    return dial.centre + QPointF(r * u.x, -r * u.y);
  }
  QPoint at(std::size_t group, double azimuthDeg, double power) const {
    return pixel(exactlyAt(group, azimuthDeg, power));
  }
  QRgb ground() { return plotColours(widget.palette()).ground.rgb(); }
};

// A response that rises to `peak` at `azimuthDeg` from a floor of 100.
std::vector<double> responseWithPeak(double azimuthDeg, double peak) {
  std::vector<double> response(kResponseParts, 100.0);
  response[static_cast<std::size_t>(azimuthDeg)] = peak;
  return response;
}

TEST(ArrayResponse, ReadsTheAzimuthAndThePowerUnderThePointer) {
  ResponseFixture f(square());
  const std::vector<GroupDirection> directions{detectedAt(120.4, 0.3, 812.0)};
  const std::vector<std::vector<double>> responses{responseWithPeak(120.0, 812.0)};
  f.widget.showRun(directions, responses);
  EXPECT_EQ(f.widget.readoutAt(f.exactlyAt(0, 120.5, 500.0)), "120.5\u00b0, power 812");
  EXPECT_EQ(f.widget.readoutAt(f.exactlyAt(0, 270.5, 900.0)), "270.5\u00b0, power 100");
  EXPECT_EQ(f.widget.readoutAt(QPointF(2, 2)), "") << "off the plot";
  // With groups, each plot names its own; without a response, the azimuth alone.
  ResponseFixture groups(twoPairs());
  groups.widget.showRun(std::vector<GroupDirection>{detectedAt(10.0), detectedAt(350.0)}, {});
  EXPECT_EQ(groups.widget.readoutAt(groups.exactlyAt(1, 90.5, 300.0)), "group 2: 90.5\u00b0");
}

TEST(ArrayResponse, DrawsTheAzimuthItsWedgeTheThresholdAndTheMirror) {
  for (const QPalette &palette : {QPalette(), darkPalette()}) {
    SCOPED_TRACE(isDark(palette.color(QPalette::Base)) ? "dark" : "light");
    // Two transducers on the x axis: a line facing +y, whose mirror of 60 degrees is 120.
    ResponseFixture f(pair(), palette);
    GroupDirection direction = detectedAt(60.0, 10.0, 700.0);
    direction.ambiguous = true;
    f.widget.showRun(std::vector<GroupDirection>{direction}, {});
    const QImage image = f.widget.grab().toImage();
    const QRgb ground = f.ground();
    const int line = strongestNear(image, f.at(0, 60.0, 850.0), ground);
    const int wedge = distanceFrom(image.pixel(f.at(0, 66.0, 850.0)), ground);
    const int mirror = strongestNear(image, f.at(0, 120.0, 850.0), ground);
    const int empty = distanceFrom(image.pixel(f.at(0, 255.0, 850.0)), ground);
    EXPECT_GT(line, 300);
    EXPECT_GT(wedge, 20);
    EXPECT_LT(wedge, line / 2);
    EXPECT_GT(mirror, 40);
    EXPECT_LT(mirror, line);
    EXPECT_LT(empty, 10);
    EXPECT_GE(contrastRatio(QColor(image.pixel(f.at(0, 60.0, 850.0))), QColor(ground)), 3.0);
    // The threshold's dashed circle at 500 shows somewhere round the circle.
    int threshold = 0;
    for (double azimuth = 200.0; azimuth < 260.0; azimuth += 1.0) {
      threshold = std::max(threshold, distanceFrom(image.pixel(f.at(0, azimuth, 500.0)), ground));
    }
    EXPECT_GT(threshold, 150);
  }
}

TEST(ArrayPlan, KeepsContrastOnADarkGround) {
  PlanFixture f(twoPairs(), darkPalette());
  f.add(fixAtHundred(5.0), 1.0);
  const QImage image = f.image();
  const QColor ground(f.ground());
  EXPECT_TRUE(isDark(ground));
  EXPECT_TRUE(isDark(QColor(image.pixel(pixel(f.plan.pixelOf({0.0, 60.0}))))));
  double ray = 1.0;
  double ellipse = 1.0;
  const double toFix = compassAzimuth({50.0, 100.0});
  for (int d = -1; d <= 1; ++d) {
    ray = std::max(
        ray,
        contrastRatio(QColor(image.pixel(f.along({-50, 0}, toFix, 40.0) + QPoint(d, 0))), ground));
    ellipse = std::max(
        ellipse,
        contrastRatio(QColor(image.pixel(pixel(f.plan.pixelOf({20.0, 100.0})) + QPoint(d, 0))),
                      ground));
  }
  EXPECT_GE(ray, 3.0);
  EXPECT_GE(ellipse, 3.0);
}

} // namespace
} // namespace bs
