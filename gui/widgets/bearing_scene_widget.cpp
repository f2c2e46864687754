#include "gui/widgets/bearing_scene_widget.h"

#include "gui/widgets/twips.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace bs {

namespace {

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

bool finite(const SceneLine &line) {
  return std::isfinite(line.x1) && std::isfinite(line.y1) && std::isfinite(line.x2) &&
         std::isfinite(line.y2);
}

} // namespace

QColor sceneColour(std::uint32_t rgb) {
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>((rgb >> 16) & 0xFF));
}

BearingSceneWidget::BearingSceneWidget(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
}

void BearingSceneWidget::clearLines() {
  lines_.clear();
  update();
}

void BearingSceneWidget::addLine(const SceneLine &line) {
  if (lines_.empty()) {
    givenAt_ = size();
  }
  lines_.push_back(line);
  update();
}

void BearingSceneWidget::setLines(std::span<const SceneLine> lines) {
  lines_.assign(lines.begin(), lines.end());
  givenAt_ = size();
  update();
}

double BearingSceneWidget::heightTwips() const { return pixelsToTwips(height()); }

double BearingSceneWidget::widthTwips() const { return pixelsToTwips(width()); }

QSize BearingSceneWidget::sizeHint() const { return twipsToSize(4095, 5055); }

void BearingSceneWidget::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  painter.setRenderHint(QPainter::Antialiasing);
  // Lines given before a resize (the window zoomed) keep their place in the scene.
  const double across =
      givenAt_.width() > 0 ? width() / static_cast<double>(givenAt_.width()) : 1.0;
  const double down =
      givenAt_.height() > 0 ? height() / static_cast<double>(givenAt_.height()) : 1.0;
  for (const SceneLine &line : lines_) {
    if (!finite(line)) {
      continue;
    }
    const double width = std::max(line.widthPx, 1);
    // Room for the pen, so a line along an edge keeps its full width up to the cut.
    const QRectF box = QRectF(rect()).adjusted(-width, -width, width, width);
    // Through pixel centres, so a line along a pixel column stays sharp.
    const QPointF centre(0.5, 0.5);
    const auto shown = clipToRect(twipsToPointF(line.x1 * across, line.y1 * down) + centre,
                                  twipsToPointF(line.x2 * across, line.y2 * down) + centre, box);
    if (!shown) {
      continue;
    }
    const QColor colour =
        line.rgb == kBlack ? palette().color(QPalette::Text) : sceneColour(line.rgb);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(*shown);
  }
}

} // namespace bs
