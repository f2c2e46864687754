#include "gui/widgets/array_plan_picture.h"

#include "base/clock_time.h"
#include "base/plane.h"
#include "gui/widgets/array_text.h"
#include "gui/widgets/plot_style.h"

#include <QFontMetricsF>
#include <QObject>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPolygonF>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace bs {

namespace {

constexpr int kMargin = 4;
// The oldest run in the frame is drawn at this share of the newest's strength.
constexpr double kFaintest = 0.12;
// The newest run's rays are drawn at kNewestRayAlpha; older ones at kRayAlpha and fading,
// so that a fan of many runs stays a haze behind the newest.
constexpr double kNewestRayAlpha = 0.9;
constexpr double kRayAlpha = 0.35;
constexpr double kWedgeAlpha = 0.16;
constexpr double kMirrorShare = 0.45;
constexpr double kEllipseAlpha = 0.75;
constexpr double kFixRadius = 2.5;
constexpr double kNewestFixRadius = 4.0;
constexpr double kTransducerRadius = 3.0;
constexpr double kCentreArm = 6.0;
// A fix within this many pixels of the pointer is the one read.
constexpr double kPickPx = 8.0;
// Runs alike to these steps of strength and azimuth (or pixels, for fixes) are drawn once:
// what the eye cannot tell apart costs nothing to leave out. A wedge fills thousands of
// pixels where a ray draws a line, so wedges are told apart more coarsely.
constexpr int kStrengthSteps = 48;
constexpr double kAzimuthStepDeg = 0.1;
constexpr int kWedgeStrengthSteps = 12;
constexpr double kWedgeAzimuthStepDeg = 1.0;
constexpr double kWedgeSpreadStepDeg = 0.25;
// The smallest plan fitted, in metres across: a small array alone, its rays running out.
constexpr double kNarrowestFitM = 1.0;
constexpr double kFitMargin = 1.25;
// A view fitted before is kept while everything lies this share of the plan inside its
// edges, and it is no more than this many times as wide as a fit would be.
constexpr double kKeptInset = 0.03;
constexpr double kLoosestKeptFit = 2.0;
// The operator zooms no closer than a tenth of a millimetre a pixel, and no farther than
// 100 km.
constexpr double kClosestMetresPerPixel = 1e-4;
constexpr double kFarthestMetresPerPixel = 1e5;

// How strongly a run that came at `clockS` is drawn: 1 at the frame's end, kFaintest at its
// start.
double strengthOf(double clockS, const PlanFrame &frame) {
  const double span = std::max(frame.toS - frame.fromS, 1e-9);
  const double share = std::clamp((clockS - frame.fromS) / span, 0.0, 1.0);
  return kFaintest + (1.0 - kFaintest) * share;
}

// The unit step on the screen toward a compass azimuth: the screen's y runs down.
QPointF screenToward(double azimuthDeg) {
  const PlanePoint u = compassVector(azimuthDeg);
  return {u.x, -u.y};
}

// The round length (1, 2 or 5 times a power of ten) nearest below `metres`.
double roundLengthBelow(double metres) {
  const double decade = std::pow(10.0, std::floor(std::log10(metres)));
  for (const double step : {5.0, 2.0, 1.0}) {
    if (step * decade <= metres) {
      return step * decade;
    }
  }
  return decade;
}

// As many decimals as a pixel's worth of metres needs, and no more than millimetres.
int metreDecimals(double metresPerPixel) {
  return std::clamp(static_cast<int>(std::ceil(-std::log10(metresPerPixel))), 0, 3);
}

// The text of a run's clock time, or of its place in the stream when the stream gives none.
QString whenText(const TrailRun &run) {
  if (run.utc) {
    return QString::fromStdString(utcText(*run.utc));
  }
  return QObject::tr("%1 s into the stream").arg(numberText(run.timeS, 1));
}

// One bearing to draw from a group's centre: a run's own, or the mirror image of a group on
// one line.
struct Ray {
  std::uint64_t key;
  double strength;
  double azimuthDeg;
  double sdDeg;
  std::size_t group;
  bool mirror;
};

// A ray's key among those alike to the given steps of azimuth, spread and strength.
std::uint64_t rayKey(const Ray &ray, double azimuthStepDeg, double spreadStepDeg,
                     int strengthSteps) {
  const auto cell = static_cast<std::uint64_t>(std::lround(ray.azimuthDeg / azimuthStepDeg));
  const auto spread = static_cast<std::uint64_t>(
      spreadStepDeg > 0.0 ? std::lround(std::min(ray.sdDeg, kWidestAzimuthSd) / spreadStepDeg) : 0);
  const auto level = static_cast<std::uint64_t>(std::lround(ray.strength * strengthSteps));
  return ((ray.group * 2 + (ray.mirror ? 1 : 0)) << 48) | (cell << 32) | (spread << 8) | level;
}

struct FixMark {
  std::uint64_t key;
  double strength;
  const TrailRun *run;
};

// Keeps the strongest of each key, then orders them faintest first so the newest lie on top.
template <typename Mark> void keepStrongestOfEach(std::vector<Mark> &marks) {
  std::sort(marks.begin(), marks.end(), [](const Mark &a, const Mark &b) {
    return a.key != b.key ? a.key < b.key : a.strength > b.strength;
  });
  marks.erase(std::unique(marks.begin(), marks.end(),
                          [](const Mark &a, const Mark &b) { return a.key == b.key; }),
              marks.end());
  std::stable_sort(marks.begin(), marks.end(),
                   [](const Mark &a, const Mark &b) { return a.strength < b.strength; });
}

// The pixel a mark falls on, as a key with room below for its strength.
std::uint64_t pixelKey(QPointF pixel) {
  constexpr double kReach = 1 << 20;
  const auto column =
      static_cast<std::uint64_t>(std::lround(std::clamp(pixel.x(), -kReach, kReach) + kReach));
  const auto row =
      static_cast<std::uint64_t>(std::lround(std::clamp(pixel.y(), -kReach, kReach) + kReach));
  return (row << 40) | (column << 8);
}

std::uint64_t strengthStep(double strength) {
  return static_cast<std::uint64_t>(std::lround(strength * kStrengthSteps));
}

// The runs of a layer of the plan: those the trail took after `afterSerial` up to and with
// `throughSerial`.
struct SerialRange {
  std::uint64_t afterSerial = 0;
  std::uint64_t throughSerial = 0;

  bool holds(const TrailRun &run) const {
    return run.serial > afterSerial && run.serial <= throughSerial;
  }
};

// What the window's plan and a page's plan draw alike: the grid, the fixes with their
// ellipses, the array, north and the frame.
class PlanMarks {
public:
  PlanMarks(QPainter &painter, const QRectF &plot, const PlotColours &colours,
            const ArrayGeometry &geometry, const PlanView &view)
      : p_(painter), plot_(plot), colours_(colours), geometry_(geometry), view_(view) {}

protected:
  QPointF at(PlanePoint place) const { return view_.pixelOf(place, plot_); }

  void drawGrid() {
    const PlanGrid grid = planGrid(view_, plot_);
    std::vector<QLineF> lines;
    for (const double x : grid.xs) {
      const double px = at({x, 0.0}).x();
      lines.emplace_back(px, plot_.top(), px, plot_.bottom());
    }
    for (const double y : grid.ys) {
      const double py = at({0.0, y}).y();
      lines.emplace_back(plot_.left(), py, plot_.right(), py);
    }
    p_.setPen(QPen(colours_.grid, 1.0));
    p_.drawLines(lines.data(), static_cast<int>(lines.size()));
  }

  void drawFix(const TrailRun &run, double strength, bool newest) {
    const QPointF centre = at(*run.fix);
    const QColor colour = colours_.level;
    p_.save();
    p_.translate(centre);
    // The compass angle of the major axis, clockwise from up: the painter's y runs down.
    p_.rotate(run.angleDeg - 90.0);
    p_.setPen(
        QPen(withAlpha(colour, strength * (newest ? 1.0 : kEllipseAlpha)), newest ? 1.75 : 1.0));
    p_.setBrush(Qt::NoBrush);
    p_.drawEllipse(QPointF(0.0, 0.0), run.majorM / view_.metresPerPixel,
                   run.minorM / view_.metresPerPixel);
    p_.restore();
    p_.setPen(newest ? QPen(colours_.ground, 1.0) : QPen(Qt::NoPen));
    p_.setBrush(withAlpha(colour, strength));
    const double radius = newest ? kNewestFixRadius : kFixRadius;
    p_.drawEllipse(centre, radius, radius);
  }

  // The transducers, numbered by channel, and the groups' centres; with groups, each centre
  // named by `placeLabel` with its number for %1.
  void drawArray(const QString &placeLabel) {
    const QFont font = axisFont(p_.font());
    p_.setFont(font);
    const QFontMetricsF metrics(font);
    p_.setPen(QPen(colours_.ground, 1.0));
    p_.setBrush(colours_.text);
    for (const PlanePoint &place : geometry_.transducers) {
      p_.drawEllipse(at(place), kTransducerRadius, kTransducerRadius);
    }
    // Each channel's number where its transducer stands far enough from the others on the
    // screen to tell which is which.
    p_.setPen(colours_.text);
    const std::vector<PlanePoint> &places = geometry_.transducers;
    for (std::size_t c = 0; c < places.size(); ++c) {
      double nearest = std::numeric_limits<double>::infinity();
      for (std::size_t other = 0; other < places.size(); ++other) {
        if (other != c) {
          nearest = std::min(nearest, planeDistance(places[c], places[other]));
        }
      }
      if (nearest / view_.metresPerPixel >= 2.5 * metrics.height()) {
        p_.drawText(at(places[c]) + QPointF(kTransducerRadius + 2, -kTransducerRadius),
                    QString::number(c + 1));
      }
    }
    for (std::size_t g = 0; g < geometry_.groups.size(); ++g) {
      const QPointF centre = at(geometry_.groups[g].centre);
      p_.setPen(QPen(colours_.text, 1.5));
      p_.drawLine(centre - QPointF(kCentreArm, 0), centre + QPointF(kCentreArm, 0));
      p_.drawLine(centre - QPointF(0, kCentreArm), centre + QPointF(0, kCentreArm));
      if (geometry_.grouped) {
        p_.drawText(centre + QPointF(kCentreArm + 2, metrics.height() + 2), placeLabel.arg(g + 1));
      }
    }
  }

  void drawNorth() {
    const QFontMetricsF metrics(p_.font());
    const QPointF tip(plot_.right() - metrics.height() * 1.5, plot_.top() + metrics.height());
    const double length = metrics.height() * 2.0;
    p_.setPen(QPen(colours_.text, 1.5));
    p_.drawLine(tip, tip + QPointF(0, length));
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip + QPointF(-4, 7));
    head.lineTo(tip + QPointF(4, 7));
    head.closeSubpath();
    p_.fillPath(head, colours_.text);
    p_.drawText(QRectF(tip.x() - metrics.height(), tip.y() + length, 2 * metrics.height(),
                       metrics.height()),
                Qt::AlignCenter, QStringLiteral("N"));
  }

  void drawFrame() {
    p_.setPen(colours_.text);
    p_.setBrush(Qt::NoBrush);
    p_.drawRect(plot_.adjusted(0, 0, -1, -1));
  }

  QPainter &p_;
  const QRectF plot_;
  const PlotColours colours_;
  const ArrayGeometry &geometry_;
  const PlanView &view_;
};

// The window's plan: each run's bearings and fix, fading with age over the frame, the newest
// strongest, with a scale bar and a caption.
class PlanPicture : PlanMarks {
public:
  PlanPicture(QPainter &painter, const QRect &area, const QPalette &palette,
              const ArrayGeometry &geometry, const ArrayTrail &trail, const PlanFrame &frame,
              const PlanView &view)
      : PlanMarks(painter, planArea(area), plotColours(palette), geometry, view), area_(area),
        palette_(palette), trail_(trail), frame_(frame) {}

  void drawGround(std::uint64_t throughSerial) {
    p_.fillRect(area_, palette_.window());
    p_.fillRect(plot_, colours_.ground);
    p_.setRenderHint(QPainter::Antialiasing, true);
    p_.save();
    p_.setClipRect(plot_);
    drawGrid();
    drawRuns({0, throughSerial});
    p_.restore();
  }

  void drawOverlay(std::uint64_t afterSerial) {
    p_.setRenderHint(QPainter::Antialiasing, true);
    p_.save();
    p_.setClipRect(plot_);
    drawRuns({afterSerial, trail_.newestSerial()});
    drawNewest();
    drawArray(QObject::tr("group %1"));
    p_.restore();
    drawScaleBar();
    drawNorth();
    drawCaption();
    drawFrame();
  }

private:
  // The rays and fixes of the runs in `range` that fall in the frame, each of them once
  // among those alike, the faintest first.
  void drawRuns(const SerialRange &range) {
    std::vector<Ray> rays;
    std::vector<FixMark> fixes;
    for (const TrailRun &run : trail_.since(frame_.fromS)) {
      if (run.clockS > frame_.toS || !range.holds(run)) {
        continue;
      }
      const double strength = strengthOf(run.clockS, frame_);
      forEachRay(run, strength, [&](const Ray &ray) { rays.push_back(ray); });
      if (run.fix) {
        const QPointF pixel = at(*run.fix);
        // A fix far off the plan shows only through an ellipse that reaches into it.
        if (plot_.adjusted(-200, -200, 200, 200).contains(pixel) ||
            run.majorM / view_.metresPerPixel > 100.0) {
          fixes.push_back({pixelKey(pixel) | strengthStep(strength), strength, &run});
        }
      }
    }
    std::vector<Ray> wedges = rays;
    for (Ray &wedge : wedges) {
      wedge.key = rayKey(wedge, kWedgeAzimuthStepDeg, kWedgeSpreadStepDeg, kWedgeStrengthSteps);
    }
    for (Ray &ray : rays) {
      ray.key = rayKey(ray, kAzimuthStepDeg, 0.0, kStrengthSteps);
    }
    keepStrongestOfEach(wedges);
    keepStrongestOfEach(rays);
    keepStrongestOfEach(fixes);
    // Older wedges are many and faint: their edges go without smoothing, at a fifth of
    // the cost.
    p_.setRenderHint(QPainter::Antialiasing, false);
    for (const Ray &wedge : wedges) {
      drawWedge(wedge);
    }
    p_.setRenderHint(QPainter::Antialiasing, true);
    for (const Ray &ray : rays) {
      drawRay(ray, false);
    }
    for (const FixMark &fix : fixes) {
      drawFix(*fix.run, fix.strength, false);
    }
  }

  // The newest run in the frame stands out: its rays and fix drawn again, wider.
  void drawNewest() {
    const TrailRuns runs = trail_.since(frame_.fromS);
    const TrailRun *newest = nullptr;
    for (const TrailRun &run : runs) {
      if (run.clockS <= frame_.toS) {
        newest = &run;
      }
    }
    if (newest == nullptr) {
      return;
    }
    const double strength = strengthOf(newest->clockS, frame_);
    forEachRay(*newest, strength, [&](const Ray &ray) {
      drawWedge(ray);
      drawRay(ray, true);
    });
    if (newest->fix) {
      drawFix(*newest, strength, true);
    }
  }

  // Each detected bearing of a run, and the mirror image of a group on one line.
  template <typename Take> void forEachRay(const TrailRun &run, double strength, Take take) const {
    for (std::size_t g = 0; g < run.groups && g < geometry_.groups.size(); ++g) {
      const TrailDirection &d = run.directions[g];
      if (!d.detected || !d.azimuthDeg) {
        continue;
      }
      take(Ray{0, strength, *d.azimuthDeg, d.sdDeg, g, false});
      if (d.ambiguous) {
        take(Ray{0, strength, mirroredAzimuth(*d.azimuthDeg, geometry_.groups[g].facingDeg),
                 d.sdDeg, g, true});
      }
    }
  }

  // How far a ray runs from `from`: out past the far corner of the plan, wherever it starts.
  double reachFrom(QPointF from) const {
    double reach = 0.0;
    for (const QPointF corner :
         {plot_.topLeft(), plot_.topRight(), plot_.bottomLeft(), plot_.bottomRight()}) {
      reach = std::max(reach, std::hypot(corner.x() - from.x(), corner.y() - from.y()));
    }
    return reach + 2.0;
  }

  // A ray's standard deviation either side of it, where it is wider than a line at the
  // plan's edge.
  void drawWedge(const Ray &ray) {
    const QPointF from = at(geometry_.groups[ray.group].centre);
    const double reach = reachFrom(from);
    const double sd = std::min(ray.sdDeg, kWidestAzimuthSd);
    if (!(sd * reach * std::numbers::pi / 180.0 > 1.0)) {
      return;
    }
    QPolygonF wedge;
    wedge << from;
    const int pieces = std::max(1, static_cast<int>(std::ceil(2.0 * sd / 5.0)));
    for (int i = 0; i <= pieces; ++i) {
      wedge << from + reach * screenToward(ray.azimuthDeg - sd + 2.0 * sd * i / pieces);
    }
    const double share = ray.mirror ? kMirrorShare : 1.0;
    p_.setPen(Qt::NoPen);
    p_.setBrush(withAlpha(colours_.trace, ray.strength * share * kWedgeAlpha));
    p_.drawPolygon(wedge);
  }

  void drawRay(const Ray &ray, bool newest) {
    const QPointF from = at(geometry_.groups[ray.group].centre);
    const double share = ray.mirror ? kMirrorShare : 1.0;
    QPen pen(
        withAlpha(colours_.trace, ray.strength * share * (newest ? kNewestRayAlpha : kRayAlpha)),
        newest ? 2.0 : 1.0);
    if (ray.mirror && newest) {
      pen.setStyle(Qt::DashLine);
    }
    p_.setPen(pen);
    p_.drawLine(from, from + reachFrom(from) * screenToward(ray.azimuthDeg));
  }

  void drawScaleBar() {
    const PlanGrid grid = planGrid(view_, plot_);
    const double step = grid.stepM;
    const QFontMetricsF metrics(p_.font());
    const double length = step / view_.metresPerPixel;
    const QPointF left(plot_.left() + metrics.height(), plot_.bottom() - metrics.height());
    const QPointF right = left + QPointF(length, 0.0);
    p_.setPen(QPen(colours_.text, 2.0));
    p_.drawLine(left, right);
    p_.drawLine(left, left - QPointF(0, 5));
    p_.drawLine(right, right - QPointF(0, 5));
    p_.drawText(QRectF(left.x(), left.y() - 5 - metrics.height(), std::max(length, 200.0),
                       metrics.height()),
                Qt::AlignLeft | Qt::AlignBottom,
                numberText(step, grid.decimals) + QStringLiteral(" m"));
  }

  void drawCaption() {
    const QFontMetricsF metrics(p_.font());
    const auto minutes = std::lround((frame_.toS - frame_.fromS) / 60.0);
    const QString caption =
        geometry_.grouped
            ? QObject::tr("Bearings and fixes (2-sigma ellipses) of the last %1 min, fading "
                          "with age")
                  .arg(minutes)
            : QObject::tr("Bearings of the last %1 min, fading with age").arg(minutes);
    const QRectF box(plot_.left() + metrics.height() / 2, plot_.top() + metrics.height() / 4,
                     plot_.width() - 4 * metrics.height(), metrics.height());
    p_.setPen(colours_.text);
    p_.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                metrics.elidedText(caption, Qt::ElideRight, box.width()));
  }

  const QRect area_;
  const QPalette &palette_;
  const ArrayTrail &trail_;
  const PlanFrame &frame_;
};

// A page's plan: every fix alike, over the grid and the array.
class PlanPage : PlanMarks {
public:
  PlanPage(QPainter &painter, const QRectF &plot, const QPalette &palette,
           const ArrayGeometry &geometry, const ArrayTrail &trail, const PlanView &view)
      : PlanMarks(painter, plot, plotColours(palette), geometry, view), trail_(trail) {}

  void draw(const QString &placeLabel) {
    p_.fillRect(plot_, colours_.ground);
    p_.setRenderHint(QPainter::Antialiasing, true);
    p_.save();
    p_.setClipRect(plot_);
    drawGrid();
    for (const TrailRun &run : trail_.runs()) {
      if (run.fix) {
        drawFix(run, 1.0, false);
      }
    }
    drawArray(placeLabel);
    p_.restore();
    drawNorth();
    drawFrame();
  }

private:
  const ArrayTrail &trail_;
};

} // namespace

QPointF PlanView::pixelOf(PlanePoint place, const QRectF &area) const {
  return {area.center().x() + (place.x - centre.x) / metresPerPixel,
          area.center().y() - (place.y - centre.y) / metresPerPixel};
}

PlanePoint PlanView::placeAt(QPointF pixel, const QRectF &area) const {
  return {centre.x + (pixel.x() - area.center().x()) * metresPerPixel,
          centre.y - (pixel.y() - area.center().y()) * metresPerPixel};
}

PlanView PlanView::zoomedAbout(QPointF pixel, const QRectF &area, double factor) const {
  const PlanePoint held = placeAt(pixel, area);
  PlanView zoomed{
      centre, std::clamp(metresPerPixel / factor, kClosestMetresPerPixel, kFarthestMetresPerPixel)};
  const PlanePoint now = zoomed.placeAt(pixel, area);
  zoomed.centre = {centre.x + held.x - now.x, centre.y + held.y - now.y};
  return zoomed;
}

QRectF planArea(const QRect &rect) {
  return QRectF(rect.adjusted(kMargin, kMargin, -kMargin, -kMargin));
}

PlanGrid planGrid(const PlanView &view, const QRectF &plot) {
  PlanGrid grid;
  grid.stepM = roundLengthBelow(plot.width() * view.metresPerPixel / 5.0);
  grid.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(grid.stepM))));
  const PlanePoint low = view.placeAt(plot.bottomLeft(), plot);
  const PlanePoint high = view.placeAt(plot.topRight(), plot);
  for (double x = std::ceil(low.x / grid.stepM) * grid.stepM; x <= high.x; x += grid.stepM) {
    grid.xs.push_back(x);
  }
  for (double y = std::ceil(low.y / grid.stepM) * grid.stepM; y <= high.y; y += grid.stepM) {
    grid.ys.push_back(y);
  }
  return grid;
}

PlanView fitPlanView(const ArrayGeometry &geometry, const ArrayTrail &trail, const PlanFrame &frame,
                     const QRectF &area, const std::optional<PlanView> &shown) {
  double left = std::numeric_limits<double>::infinity();
  double right = -left;
  double bottom = left;
  double top = -left;
  const auto include = [&](PlanePoint p) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    bottom = std::min(bottom, p.y);
    top = std::max(top, p.y);
  };
  for (const PlanePoint &place : geometry.transducers) {
    include(place);
  }
  // The stations of --fix are groups with no transducers of their own.
  for (const TransducerGroup &group : geometry.groups) {
    include(group.centre);
  }
  for (const TrailRun &run : trail.since(frame.fromS)) {
    if (run.fix && run.clockS <= frame.toS) {
      include(*run.fix);
    }
  }
  if (!(left <= right)) {
    return {};
  }
  const double width = std::max(right - left, kNarrowestFitM);
  const double height = std::max(top - bottom, kNarrowestFitM);
  const double perPixel = kFitMargin * std::max(width / std::max(area.width(), 1.0),
                                                height / std::max(area.height(), 1.0));
  const PlanView fitted{{(left + right) / 2.0, (bottom + top) / 2.0}, perPixel};
  if (shown && shown->metresPerPixel <= kLoosestKeptFit * fitted.metresPerPixel) {
    const double inset = kKeptInset * std::min(area.width(), area.height());
    const PlanePoint low = shown->placeAt(area.bottomLeft() + QPointF(inset, -inset), area);
    const PlanePoint high = shown->placeAt(area.topRight() + QPointF(-inset, inset), area);
    if (left >= low.x && right <= high.x && bottom >= low.y && top <= high.y) {
      return *shown;
    }
  }
  return fitted;
}

void paintArrayPlan(QPainter &painter, const QRect &area, const QPalette &palette,
                    const ArrayGeometry &geometry, const ArrayTrail &trail, const PlanFrame &frame,
                    const PlanView &view) {
  paintPlanGround(painter, area, palette, geometry, trail, frame, view, trail.newestSerial());
  paintPlanOverlay(painter, area, palette, geometry, trail, frame, view, trail.newestSerial());
}

void paintPlanGround(QPainter &painter, const QRect &area, const QPalette &palette,
                     const ArrayGeometry &geometry, const ArrayTrail &trail, const PlanFrame &frame,
                     const PlanView &view, std::uint64_t throughSerial) {
  painter.save();
  PlanPicture(painter, area, palette, geometry, trail, frame, view).drawGround(throughSerial);
  painter.restore();
}

void paintPlanOverlay(QPainter &painter, const QRect &area, const QPalette &palette,
                      const ArrayGeometry &geometry, const ArrayTrail &trail,
                      const PlanFrame &frame, const PlanView &view, std::uint64_t afterSerial) {
  painter.save();
  PlanPicture(painter, area, palette, geometry, trail, frame, view).drawOverlay(afterSerial);
  painter.restore();
}

PlanView paintArrayPlanPage(QPainter &painter, const QRectF &plot, const QPalette &palette,
                            const ArrayGeometry &geometry, const ArrayTrail &trail,
                            const QString &placeLabel) {
  constexpr double kEver = std::numeric_limits<double>::infinity();
  const PlanView view = fitPlanView(geometry, trail, {-kEver, kEver}, plot);
  painter.save();
  PlanPage(painter, plot, palette, geometry, trail, view).draw(placeLabel);
  painter.restore();
  return view;
}

const TrailRun *fixNear(QPointF pixel, const QRect &area, const ArrayTrail &trail,
                        const PlanFrame &frame, const PlanView &view) {
  const QRectF plot = planArea(area);
  const TrailRun *nearest = nullptr;
  double nearestPx = kPickPx;
  for (const TrailRun &run : trail.since(frame.fromS)) {
    if (!run.fix || run.clockS > frame.toS) {
      continue;
    }
    const QPointF at = view.pixelOf(*run.fix, plot);
    const double distance = std::hypot(at.x() - pixel.x(), at.y() - pixel.y());
    // Of fixes at one place, the newest.
    if (distance <= nearestPx) {
      nearest = &run;
      nearestPx = distance;
    }
  }
  return nearest;
}

QString planReadout(QPointF pixel, const QRect &area, const ArrayGeometry &geometry,
                    const ArrayTrail &trail, const PlanFrame &frame, const PlanView &view) {
  const QRectF plot = planArea(area);
  if (!plot.contains(pixel) || geometry.groups.empty()) {
    return {};
  }
  const int decimals = metreDecimals(view.metresPerPixel);
  const PlanePoint place = view.placeAt(pixel, plot);
  QStringList lines;
  lines << QObject::tr("x %1 m, y %2 m")
               .arg(numberText(place.x, decimals), numberText(place.y, decimals));
  for (std::size_t g = 0; g < geometry.groups.size(); ++g) {
    const PlanePoint from = geometry.groups[g].centre;
    const PlanePoint toward{place.x - from.x, place.y - from.y};
    const QString range = numberText(planeDistance(place, from), decimals);
    const QString azimuth = degreesText(compassAzimuth(toward));
    lines << (geometry.grouped
                  ? QObject::tr("from group %1: %2 m at %3").arg(g + 1).arg(range, azimuth)
                  : QObject::tr("from the centre: %1 m at %2").arg(range, azimuth));
  }
  if (const TrailRun *run = fixNear(pixel, area, trail, frame, view)) {
    const int fixDecimals = std::max(decimals, 1);
    lines << QObject::tr("fix at %1, %2 m, %3")
                 .arg(numberText(run->fix->x, fixDecimals), numberText(run->fix->y, fixDecimals),
                      whenText(*run));
    lines << QObject::tr("2-sigma ellipse %1 by %2 m, major axis at %3")
                 .arg(twoFiguresText(run->majorM), twoFiguresText(run->minorM),
                      degreesText(run->angleDeg));
  }
  return lines.join(QLatin1Char('\n'));
}

} // namespace bs
