#include "gui/widgets/plot_style.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace bs {

namespace {

constexpr double kAxisFontRatio = 0.85;
constexpr int kReadoutGap = 12;
constexpr int kReadoutPadding = 3;

} // namespace

bool isDark(const QColor &colour) { return colour.lightnessF() < 0.5; }

PlotColours plotColours(const QPalette &palette) {
  PlotColours colours;
  colours.ground = palette.color(QPalette::Base);
  colours.text = palette.color(QPalette::Text);
  // Mid is made for frames; between ground and text it keeps the grid quiet on either ground.
  colours.grid = palette.color(QPalette::Mid);
  QColor trace = palette.color(QPalette::Highlight);
  // A highlight meant for selections can sit close to a dark ground: lift it there.
  if (isDark(colours.ground) && trace.lightnessF() < 0.6) {
    trace = trace.lighter(150);
  }
  colours.trace = trace;
  return colours;
}

QFont axisFont(const QFont &widgetFont) {
  QFont font = widgetFont;
  if (font.pixelSize() > 0) {
    font.setPixelSize(std::max(static_cast<int>(font.pixelSize() * kAxisFontRatio), 1));
  } else {
    font.setPointSizeF(std::max(font.pointSizeF() * kAxisFontRatio, 1.0));
  }
  return font;
}

void drawCursorReadout(QPainter &painter, const QRect &area, QPoint cursor, const QString &text,
                       const QPalette &palette) {
  if (text.isEmpty()) {
    return;
  }
  painter.save();
  painter.setClipRect(area);
  const QFontMetrics metrics(painter.font());
  const QSize size(metrics.horizontalAdvance(text) + 2 * kReadoutPadding,
                   metrics.height() + 2 * kReadoutPadding);
  QRect box(QPoint(cursor.x() + kReadoutGap, cursor.y() - kReadoutGap - size.height()), size);
  if (box.right() > area.right()) {
    box.moveRight(cursor.x() - kReadoutGap);
  }
  if (box.top() < area.top()) {
    box.moveTop(cursor.y() + kReadoutGap);
  }
  // Where neither side has room, the box stays inside and overlaps the pointer.
  box.moveLeft(
      std::clamp(box.left(), area.left(), std::max(area.left(), area.right() - size.width() + 1)));
  box.moveTop(
      std::clamp(box.top(), area.top(), std::max(area.top(), area.bottom() - size.height() + 1)));
  painter.setPen(palette.color(QPalette::ToolTipText));
  painter.setBrush(palette.color(QPalette::ToolTipBase));
  painter.drawRect(box.adjusted(0, 0, -1, -1));
  painter.drawText(box, Qt::AlignCenter, text);
  painter.restore();
}

} // namespace bs
