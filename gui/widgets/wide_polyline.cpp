#include "gui/widgets/wide_polyline.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace bs {

namespace {

// Narrow enough that a strip holds few crossings of a row, wide enough that its setup stays
// small beside them.
constexpr int kStripWidthPx = 24;
// Keeps a strip's edges off the neighbouring pixels when they are mapped to the device.
constexpr double kEdgeInset = 1e-4;

// Whether strips give the pixels the whole polyline would: a solid pen has no dash phase to
// lose at a cut, and a painter that neither turns nor mirrors the drawing across keeps the
// strips upright, so that their edges can lie on the device's pixel edges.
bool stripsDrawAlike(const QPainter &painter) {
  const QPen &pen = painter.pen();
  const QTransform transform = painter.deviceTransform();
  return pen.style() == Qt::SolidLine && !pen.isCosmetic() &&
         transform.type() <= QTransform::TxScale && transform.m11() > 0.0 && transform.m22() != 0.0;
}

// How far beyond a strip a segment can still draw into it: its width, a mitre's reach at a
// join, and a pixel of antialiasing.
double reachOf(const QPen &pen) {
  const double join = pen.joinStyle() == Qt::MiterJoin || pen.joinStyle() == Qt::SvgMiterJoin
                          ? std::max(pen.miterLimit(), 1.0)
                          : 1.0;
  return pen.widthF() * join + 1.0;
}

// The runs of segments whose x extent reaches from..to, as one path. Each run is cut where
// the polyline leaves that reach, so that its cut ends and their caps fall outside. A run of
// one segment takes its neighbour too: a single line is stroked another way than a
// polyline, with other pixels at its ends.
QPainterPath runsWithin(std::span<const QPointF> points, double from, double to) {
  const std::size_t segments = points.size() - 1;
  const auto touches = [&points, from, to](std::size_t segment) {
    const double a = points[segment].x();
    const double b = points[segment + 1].x();
    return std::max(a, b) >= from && std::min(a, b) <= to;
  };
  QPainterPath runs;
  for (std::size_t segment = 0; segment < segments;) {
    if (!touches(segment)) {
      ++segment;
      continue;
    }
    std::size_t end = segment;
    while (end < segments && touches(end)) {
      ++end;
    }
    std::size_t first = segment;
    std::size_t last = end;
    if (last - first == 1) {
      if (first > 0) {
        --first;
      } else {
        last = std::min(last + 1, segments);
      }
    }
    runs.moveTo(points[first]);
    for (std::size_t point = first + 1; point <= last; ++point) {
      runs.lineTo(points[point]);
    }
    segment = end;
  }
  return runs;
}

} // namespace

void drawWidePolyline(QPainter &painter, std::span<const QPointF> points) {
  const auto count = static_cast<int>(points.size());
  if (count < 3 || !stripsDrawAlike(painter)) {
    painter.drawPolyline(points.data(), count);
    return;
  }
  // The strips are whole device pixels wide; the polyline is in the painter's units.
  const QTransform toDevice = painter.deviceTransform();
  const double scale = toDevice.m11();
  const double shift = toDevice.dx();
  const auto [leftmost, rightmost] = std::minmax_element(
      points.begin(), points.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); });
  if ((rightmost->x() - leftmost->x()) * scale < 2 * kStripWidthPx) {
    painter.drawPolyline(points.data(), count);
    return;
  }
  const double reach = reachOf(painter.pen());
  const QRectF clipped = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
  constexpr double kTall = 1 << 20;

  painter.save();
  painter.setBrush(Qt::NoBrush);
  const auto firstEdge = static_cast<int>(std::floor((leftmost->x() - reach) * scale + shift));
  const auto lastEdge = static_cast<int>(std::ceil((rightmost->x() + reach) * scale + shift));
  for (int edge = firstEdge; edge < lastEdge; edge += kStripWidthPx) {
    const double left = (edge + kEdgeInset - shift) / scale;
    const double right = (edge + kStripWidthPx - kEdgeInset - shift) / scale;
    const QRectF strip(left, -kTall, right - left, 2 * kTall);
    if (!clipped.isNull() && !clipped.intersects(strip)) {
      continue;
    }
    // Where the trace crosses itself within a strip, its pieces are filled once, as the
    // whole polyline's are.
    const QPainterPath runs = runsWithin(points, left - reach, right + reach);
    if (runs.isEmpty()) {
      continue;
    }
    painter.save();
    painter.setClipRect(strip, Qt::IntersectClip);
    painter.drawPath(runs);
    painter.restore();
  }
  painter.restore();
}

} // namespace bs
