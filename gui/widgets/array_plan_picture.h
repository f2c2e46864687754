#pragma once

#include "analysis/array_geometry.h"
#include "gui/widgets/array_trail.h"

#include <QPointF>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QPainter;
class QPalette;

namespace bs {

// How the plan is laid on the screen: the place at the middle of the area and the metres
// one pixel spans. x runs to the right and y up, at one scale for both.
struct PlanView {
  PlanePoint centre;
  double metresPerPixel = 1.0;

  QPointF pixelOf(PlanePoint place, const QRectF &area) const;
  PlanePoint placeAt(QPointF pixel, const QRectF &area) const;
  // The view scaled by `factor` (above 1: closer) about `pixel`, which keeps its place.
  PlanView zoomedAbout(QPointF pixel, const QRectF &area, double factor) const;
};

// What the plan shows: the runs that came from `fromS` to `toS` on the trail's clock, the
// newest strongest and each fainter with its age, down to a trace at `fromS`.
struct PlanFrame {
  double fromS = 0.0;
  double toS = 300.0;
};

// The view that holds the transducers, the groups' centres and the fixes in the frame, with a
// margin, in `area`; or `shown`, the view fitted before, while they stay well inside it and
// fill half of it at least, so that the plan does not move at every fix of a source on the
// move.
PlanView fitPlanView(const ArrayGeometry &geometry, const ArrayTrail &trail, const PlanFrame &frame,
                     const QRectF &area, const std::optional<PlanView> &shown = std::nullopt);

// The area of `rect` the plan is drawn in: all of it but a thin margin.
QRectF planArea(const QRect &rect);

// The plan's grid in `plot`: lines a round number of metres apart, about a fifth of its
// width, where they fall, and the decimals that tell their places apart.
struct PlanGrid {
  double stepM = 1.0;
  int decimals = 0;
  std::vector<double> xs;
  std::vector<double> ys;
};
PlanGrid planGrid(const PlanView &view, const QRectF &plot);

// Draws the plan into `area`: a grid and a scale bar in metres, north, the transducers
// numbered by channel and the groups' centres; each run's detected bearings as rays from
// their group's centre with their standard deviation as a thin wedge (a group on one line
// also its mirror image, fainter), and the fixes with their two-sigma ellipses, fading with
// age. Colours come from `palette`, dark or light.
void paintArrayPlan(QPainter &painter, const QRect &area, const QPalette &palette,
                    const ArrayGeometry &geometry, const ArrayTrail &trail, const PlanFrame &frame,
                    const PlanView &view);

// The plan in two layers, for a display that keeps the first and draws the second over it as
// runs come: the ground, the grid and the runs the trail took up to `throughSerial`; then the
// runs after `afterSerial`, the newest run again, stronger, the array, the scale, north and
// the caption.
void paintPlanGround(QPainter &painter, const QRect &area, const QPalette &palette,
                     const ArrayGeometry &geometry, const ArrayTrail &trail, const PlanFrame &frame,
                     const PlanView &view, std::uint64_t throughSerial);
void paintPlanOverlay(QPainter &painter, const QRect &area, const QPalette &palette,
                      const ArrayGeometry &geometry, const ArrayTrail &trail,
                      const PlanFrame &frame, const PlanView &view, std::uint64_t afterSerial);

// Draws the plan on a page of its own, a picture of a whole file, into `plot` on `palette`'s
// ground, fitted to all of it: the grid, every fix of the trail alike with its two-sigma
// ellipse, the transducers and the groups' centres, each named by `placeLabel` with its
// number for %1, north and a frame. No bearings and no fading: the page shows where the
// fixes fell. Returns the view it drew with, so that the page labels the grid's lines
// (planGrid) round it.
PlanView paintArrayPlanPage(QPainter &painter, const QRectF &plot, const QPalette &palette,
                            const ArrayGeometry &geometry, const ArrayTrail &trail,
                            const QString &placeLabel);

// What lies under `pixel` on the plan: its place, its range and azimuth from the array's
// centre (from each group's centre when grouped) and, on a fix, its time and ellipse. Empty
// outside the plan.
QString planReadout(QPointF pixel, const QRect &area, const ArrayGeometry &geometry,
                    const ArrayTrail &trail, const PlanFrame &frame, const PlanView &view);

// The fix in the frame nearest `pixel` within a few pixels of it (of fixes at one place, the
// newest), or null.
const TrailRun *fixNear(QPointF pixel, const QRect &area, const ArrayTrail &trail,
                        const PlanFrame &frame, const PlanView &view);

} // namespace bs
