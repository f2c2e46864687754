#include "gui/widgets/bearing_scene_widget.h"

#include "base/number_picture.h"
#include "base/rounding.h"
#include "gui/widgets/twips.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <utility>

namespace bs {

namespace {

constexpr int kReferenceWidthPx = 1;
constexpr int kBearingWidthPx = 5;
const QColor kBearingColour(255, 0, 0);
// A bearing whose line would end this many twips or more from the scene's left edge (near 90
// degrees) is shown in the box only.
constexpr std::int64_t kFarthestEndX = 32000;

// Cuts the segment a-b to the rectangle (Liang-Barsky); nothing when it lies outside. Far
// ends are cut here rather than left to the painter, whose raster coordinates are bounded.
std::optional<QLineF> clipToRect(QPointF a, QPointF b, const QRectF &box) {
  const double dx = b.x() - a.x();
  const double dy = b.y() - a.y();
  double enter = 0.0;
  double leave = 1.0;
  const std::array<std::pair<double, double>, 4> edges{{{-dx, a.x() - box.left()},
                                                        {dx, box.right() - a.x()},
                                                        {-dy, a.y() - box.top()},
                                                        {dy, box.bottom() - a.y()}}};
  for (const auto &[p, q] : edges) {
    if (p == 0.0) {
      if (q < 0.0) {
        return std::nullopt;
      }
      continue;
    }
    const double t = q / p;
    if (p < 0.0) {
      enter = std::max(enter, t);
    } else {
      leave = std::min(leave, t);
    }
    if (enter > leave) {
      return std::nullopt;
    }
  }
  return QLineF(a + QPointF(dx, dy) * enter, a + QPointF(dx, dy) * leave);
}

// Draws a line given in twips, cut to the scene with room for the pen.
void drawLine(QPainter &painter, const QRect &scene, QPointF fromTwips, QPointF toTwips,
              int widthPx, const QColor &colour) {
  const QRectF box = QRectF(scene).adjusted(-widthPx, -widthPx, widthPx, widthPx);
  // Through pixel centres, so a line along a pixel column stays sharp.
  const QPointF centre(0.5, 0.5);
  const auto shown = clipToRect(twipsToPointF(fromTwips.x(), fromTwips.y()) + centre,
                                twipsToPointF(toTwips.x(), toTwips.y()) + centre, box);
  if (!shown) {
    return;
  }
  painter.setPen(QPen(colour, widthPx, Qt::SolidLine, Qt::FlatCap));
  painter.drawLine(*shown);
}

} // namespace

QString bearingText(double bearingDeg) {
  const std::string text = formatPicture(bearingDeg, "###.##");
  return text.empty() && std::isfinite(bearingDeg) ? QStringLiteral("0.0")
                                                   : QString::fromStdString(text);
}

BearingSceneWidget::BearingSceneWidget(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
}

void BearingSceneWidget::setMarks(const QWidget *leftMark, const QWidget *rightMark) {
  leftMark_ = leftMark;
  rightMark_ = rightMark;
  update();
}

void BearingSceneWidget::showBearing(std::optional<double> bearingDeg) {
  // A source that holds still gives the same bearing run after run: nothing to redraw.
  if (showsDetection_ && bearingDeg_ == bearingDeg) {
    return;
  }
  showsDetection_ = true;
  bearingDeg_ = bearingDeg;
  update();
}

void BearingSceneWidget::clearBearing() {
  if (!showsDetection_) {
    return;
  }
  showsDetection_ = false;
  bearingDeg_.reset();
  update();
}

QSize BearingSceneWidget::sizeHint() const { return twipsToSize(4095, 5055); }

void BearingSceneWidget::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  if (!showsDetection_) {
    return;
  }
  painter.setRenderHint(QPainter::Antialiasing);
  // In whole twips, as the marks' places were laid out.
  const std::int32_t xLeft =
      roundToInt16(leftMark_ ? pixelsToTwips(leftMark_->x()) : double{kLeftMarkLeft});
  const std::int32_t xRight =
      roundToInt16(rightMark_ ? pixelsToTwips(rightMark_->x()) : double{kRightMarkLeft});
  const double markTop = leftMark_ ? pixelsToTwips(leftMark_->y()) : double{kMarkTop};
  const double height = pixelsToTwips(this->height());
  const double centre = roundToInt16(static_cast<double>(xLeft + xRight) / 2.0);
  const double top = roundToInt16(markTop);
  const double bottom = roundToInt16(height);
  // Black lines take the palette's text colour, so they stay visible on a dark ground.
  drawLine(painter, rect(), {centre, top}, {centre, bottom}, kReferenceWidthPx,
           palette().color(QPalette::Text));
  if (!bearingDeg_) {
    return;
  }
  const double angle = *bearingDeg_ * std::numbers::pi / 180.0;
  const std::int32_t endX = roundToInt32(centre + std::tan(angle) * (height - markTop));
  if (std::llabs(endX) >= kFarthestEndX) {
    return;
  }
  drawLine(painter, rect(), {centre, top}, {static_cast<double>(endX), bottom}, kBearingWidthPx,
           kBearingColour);
}

} // namespace bs
