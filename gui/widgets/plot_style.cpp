#include "gui/widgets/plot_style.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace bs {

namespace {

constexpr double kAxisFontRatio = 0.85;
constexpr int kReadoutGap = 12;
constexpr int kReadoutPadding = 3;

} // namespace

bool isDark(const QColor &colour) { return colour.lightnessF() < 0.5; }

QColor withAlpha(QColor colour, double share) {
  colour.setAlphaF(static_cast<float>(std::clamp(share, 0.0, 1.0) * colour.alphaF()));
  return colour;
}

QImage paintedPicture(const QWidget &widget, const std::function<void(QPainter &)> &paint,
                      QImage::Format format) {
  const qreal scale = widget.devicePixelRatioF();
  QImage image(widget.size() * scale, format);
  image.setDevicePixelRatio(scale);
  QPainter painter(&image);
  painter.setFont(widget.font());
  paint(painter);
  return image;
}

namespace {

double relativeLuminance(const QColor &colour) {
  const auto linear = [](double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
         0.0722 * linear(colour.blueF());
}

QColor blended(const QColor &from, const QColor &to, double t) {
  return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * t),
                          static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * t),
                          static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * t));
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor withContrast(const QColor &colour, const QColor &ground, const QColor &toward,
                    double ratio) {
  if (contrastRatio(colour, ground) >= ratio) {
    return colour;
  }
  // The least blend that reaches the ratio, found by halving: luminance is not linear in
  // the channels.
  double low = 0.0;
  double high = 1.0;
  for (int step = 0; step < 20; ++step) {
    const double mid = (low + high) / 2.0;
    (contrastRatio(blended(colour, toward, mid), ground) >= ratio ? high : low) = mid;
  }
  return blended(colour, toward, high);
}

PlotColours plotColours(const QPalette &palette) {
  PlotColours colours;
  colours.ground = palette.color(QPalette::Base);
  colours.text = palette.color(QPalette::Text);
  // Mid is made for frames; between ground and text it keeps the grid quiet on either ground.
  colours.grid =
      withContrast(palette.color(QPalette::Mid), colours.ground, colours.text, kGridContrast);
  colours.level =
      withContrast(QColor(200, 0, 0), colours.ground,
                   isDark(colours.ground) ? QColor(Qt::white) : QColor(Qt::black), kLevelContrast);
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

QFont fullySpecified(QFont font) {
  font.setResolveMask(QFont::AllPropertiesResolved);
  return font;
}

bool keepsToolTipOffReadout(QEvent *event, const QRect &readoutArea) {
  if (event->type() != QEvent::ToolTip ||
      !readoutArea.contains(static_cast<QHelpEvent *>(event)->pos())) {
    return false;
  }
  QToolTip::hideText();
  event->ignore();
  return true;
}

void drawCursorReadout(QPainter &painter, const QRect &area, QPoint cursor, const QString &text,
                       const QPalette &palette) {
  if (text.isEmpty()) {
    return;
  }
  painter.save();
  painter.setClipRect(area);
  const QFontMetrics metrics(painter.font());
  // A reading of several lines is set left, line under line.
  const bool lines = text.contains(QLatin1Char('\n'));
  const QSize textSize = lines ? metrics.boundingRect(QRect(), Qt::AlignLeft, text).size()
                               : QSize(metrics.horizontalAdvance(text), metrics.height());
  const QSize size = textSize + QSize(2 * kReadoutPadding, 2 * kReadoutPadding);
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
  if (lines) {
    painter.drawText(box.adjusted(kReadoutPadding, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     text);
  } else {
    painter.drawText(box, Qt::AlignCenter, text);
  }
  painter.restore();
}

} // namespace bs
