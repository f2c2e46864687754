// The plan a page shows of a whole file: every fix, however old and however close in time to
// another, and the stations of --fix, which are groups without transducers, in view.
#include "gui/widgets/array_plan_picture.h"
#include "gui/widgets/array_text.h"
#include "test_support.h"
#include "tests/gui/array_runs.h"

#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include <set>

namespace bs {
namespace {

using namespace test;

// Whether any pixel within two of `at` is of the fixes' red.
bool reddishNear(const QImage &image, QPointF at) {
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      const QPoint p = at.toPoint() + QPoint(dx, dy);
      if (image.valid(p) && testing::isReddish(image.pixel(p))) {
        return true;
      }
    }
  }
  return false;
}

TEST(ArrayPlanPage, ShowsEveryFixAndTheStations) {
  ArrayGeometry stations;
  stations.grouped = true;
  for (const PlanePoint place : {PlanePoint{0, 0}, PlanePoint{100, 0}}) {
    TransducerGroup group;
    group.centre = place;
    stations.groups.push_back(group);
  }
  // Two fixes a millisecond apart, in one slot of a display's trail, and one two hours on,
  // far past the minutes it keeps.
  const std::vector<ArrayRun> runs = {
      runOf(10.000, {}, fixAt({130, 320}, 6, 2, 20)),
      runOf(10.001, {}, fixAt({-60, 380}, 6, 2, 20)),
      runOf(7210.0, {}, fixAt({200, 150}, 6, 2, 20)),
  };
  QImage image(900, 700, QImage::Format_RGB32);
  const QRectF plot(60, 60, 800, 600);
  QPainter painter(&image);
  const PlanView view = paintArrayPlanPage(painter, plot, QPalette(), stations, wholeTrail(runs),
                                           QStringLiteral("station %1"));
  painter.end();
  for (const ArrayRun &run : runs) {
    EXPECT_TRUE(reddishNear(image, view.pixelOf(*run.fix.position, plot)))
        << run.fix.position->x << ", " << run.fix.position->y;
  }
  for (const TransducerGroup &station : stations.groups) {
    const QPointF at = view.pixelOf(station.centre, plot);
    ASSERT_TRUE(plot.adjusted(10, 10, -10, -10).contains(at)) << station.centre.x;
    EXPECT_LT(qGray(image.pixel(at.toPoint())), 100) << station.centre.x;
  }
}

TEST(ArrayPlanPage, TheGridsLabelsTellItsLinesApart) {
  const QRectF plot(0, 0, 800, 600);
  for (const double metresPerPixel : {0.001, 0.04, 0.5, 3.0}) {
    const PlanGrid grid = planGrid({{0.3, -0.2}, metresPerPixel}, plot);
    ASSERT_GE(grid.xs.size(), 3u) << metresPerPixel;
    std::set<QString> labels;
    for (const double x : grid.xs) {
      labels.insert(numberText(x, grid.decimals));
    }
    EXPECT_EQ(labels.size(), grid.xs.size()) << metresPerPixel;
  }
}

} // namespace
} // namespace bs
