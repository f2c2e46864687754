#include "gui/widgets/bearing_history_picture.h"

#include "analysis/correlator.h"
#include "gui/widgets/plot_style.h"

#include <QFontMetrics>
#include <QObject>
#include <QPaintEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bs {

namespace {

constexpr double kBearingLimitDeg = 90.0;
constexpr int kBearingStepDeg = 30;
constexpr int kMostTimeTicks = 8;
constexpr int kKeyBarWidth = 14;
constexpr int kDetectionDiameter = 7;
constexpr int kStampSide = kDetectionDiameter + 2;
constexpr int kFaintSide = 3;
constexpr int kFaintAlpha = 90;
// Wider than any picture, so that a row and a column make one pixel number.
constexpr std::int64_t kPixelRowStride = 1 << 20;
constexpr int kGridAlpha = 90;
constexpr int kBarAlpha = 150;
constexpr std::array<double, 5> kKeyTicks{0, 250, 500, 750, 1000};

// The unit the time axis counts in, for a stretch of `span` seconds.
struct TimeUnit {
  double seconds;
  const char *name;
};

TimeUnit timeUnitFor(double span) {
  if (span <= 180.0) {
    return {1.0, "s"};
  }
  if (span <= 3.0 * 3600.0) {
    return {60.0, "min"};
  }
  return {3600.0, "h"};
}

// The smallest round step, in the axis's unit, that gives no more than kMostTimeTicks ticks.
double timeStep(double spanInUnit) {
  constexpr std::array<double, 14> kSteps{0.1, 0.2, 0.5, 1,  2,   5,   10,
                                          15,  20,  30,  60, 120, 300, 600};
  for (const double step : kSteps) {
    if (spanInUnit / step <= kMostTimeTicks) {
      return step;
    }
  }
  return std::ceil(spanInUnit / kMostTimeTicks / 1000.0) * 1000.0;
}

QString number(double value) { return QString::number(value, 'g', 6); }

QColor faded(QColor colour, int alpha) {
  colour.setAlpha(alpha);
  return colour;
}

// The grid, Mid faded over the plot's ground, but never fainter than the plots' grids: on a
// dark ground faded Mid all but vanishes.
QColor gridColour(const QPalette &palette) {
  const QColor ground = palette.color(QPalette::Base);
  const QColor mid = palette.color(QPalette::Mid);
  const double alpha = kGridAlpha / 255.0;
  const QColor seen = QColor::fromRgbF(
      static_cast<float>(ground.redF() + (mid.redF() - ground.redF()) * alpha),
      static_cast<float>(ground.greenF() + (mid.greenF() - ground.greenF()) * alpha),
      static_cast<float>(ground.blueF() + (mid.blueF() - ground.blueF()) * alpha));
  return withContrast(seen, ground, palette.color(QPalette::Text), kGridContrast);
}

// Text turned to run upward, centred on `centre`.
void drawUpward(QPainter &painter, QPointF centre, const QString &text) {
  painter.save();
  painter.translate(centre);
  painter.rotate(-90.0);
  const QFontMetrics metrics = painter.fontMetrics();
  const int width = metrics.horizontalAdvance(text);
  painter.drawText(QPointF(-width / 2.0, metrics.ascent() / 2.0 - metrics.descent() / 2.0), text);
  painter.restore();
}

void drawDetection(QPainter &painter, QPointF at, const QColor &fill, const QColor &rim) {
  painter.setPen(QPen(rim, 0.75));
  painter.setBrush(fill);
  painter.drawEllipse(at, kDetectionDiameter / 2.0, kDetectionDiameter / 2.0);
}

} // namespace

// A detection's mark drawn once per shade of the key and then stamped: a pixmap is copied
// many times faster than a round mark is drawn.
class DetectionStamps {
public:
  DetectionStamps(const QColor &rim, qreal pixelRatio) : rim_(rim), pixelRatio_(pixelRatio) {}

  const QPixmap &of(double peak) {
    const auto shade = static_cast<std::size_t>(
        std::lround(std::clamp(peak / kCoefficientScale, 0.0, 1.0) * (kShades - 1)));
    QPixmap &stamp = stamps_[shade];
    if (stamp.isNull()) {
      const auto side = static_cast<int>(std::ceil(kStampSide * pixelRatio_));
      stamp = QPixmap(side, side);
      stamp.setDevicePixelRatio(pixelRatio_);
      stamp.fill(Qt::transparent);
      QPainter painter(&stamp);
      painter.setRenderHint(QPainter::Antialiasing, true);
      drawDetection(painter, QPointF(kStampSide / 2.0, kStampSide / 2.0),
                    peakColour(kCoefficientScale * static_cast<double>(shade) / (kShades - 1)),
                    rim_);
    }
    return stamp;
  }

private:
  static constexpr std::size_t kShades = 201;
  QColor rim_;
  qreal pixelRatio_;
  std::array<QPixmap, kShades> stamps_;
};

namespace {

struct Layout {
  QRect title;
  QRect plot;
  QRect keyBar;
  int lineHeight = 0;
};

Layout layOut(const QRect &area, const QFontMetrics &metrics) {
  const int gap = metrics.height() / 2;
  const int line = metrics.height();
  const int timeLabels = metrics.horizontalAdvance(QStringLiteral("0000.0"));
  const int keyLabels = metrics.horizontalAdvance(QStringLiteral("1000"));
  Layout layout;
  layout.lineHeight = line;
  layout.title =
      QRect(area.left() + gap, area.top() + gap / 2, area.width() - 2 * gap, line * 3 / 2);
  const int left = area.left() + gap + line + gap + timeLabels + gap;
  const int right = area.right() - (gap + kKeyBarWidth + gap + keyLabels + gap + line + gap);
  const int top = layout.title.bottom() + gap;
  const int bottom = area.bottom() - (gap + line + gap + line + gap / 2);
  layout.plot =
      QRect(QPoint(left, top), QPoint(std::max(left + 1, right), std::max(top + 1, bottom)));
  layout.keyBar =
      QRect(layout.plot.right() + 2 * gap, layout.plot.top(), kKeyBarWidth, layout.plot.height());
  return layout;
}

class Picture {
public:
  Picture(QPainter &painter, const QRect &area, const QPalette &palette, const HistoryFrame &frame)
      : p_(painter), area_(area), palette_(palette), frame_(frame),
        layout_(layOut(area, painter.fontMetrics())),
        span_(std::max(frame.toS - frame.fromS, 1e-9)) {}

  // With the marks' stamps, and the key's colours where they are kept from one drawing to
  // the next (none: drawn here).
  void draw(const BearingHistory &history, DetectionStamps &stamps, QImage *keyColours) {
    p_.fillRect(area_, palette_.window());
    p_.fillRect(layout_.plot, palette_.base());
    drawTitle();
    drawBearingAxis();
    drawTimeAxis();
    drawMarks(history, stamps);
    p_.setPen(palette_.color(QPalette::Text));
    p_.setBrush(Qt::NoBrush);
    p_.drawRect(layout_.plot.adjusted(0, 0, -1, -1));
    drawKey(keyColours);
  }

private:
  double xOf(double bearingDeg) const {
    const QRect &plot = layout_.plot;
    return plot.left() + (bearingDeg + kBearingLimitDeg) / (2 * kBearingLimitDeg) * plot.width();
  }
  double yOf(double clockS) const {
    const QRect &plot = layout_.plot;
    return plot.top() + (frame_.toS - clockS) / span_ * plot.height();
  }

  void drawTitle() {
    QFont bold = p_.font();
    bold.setBold(true);
    p_.save();
    p_.setFont(bold);
    p_.setPen(palette_.color(QPalette::WindowText));
    const QString title =
        QFontMetrics(bold).elidedText(frame_.title, Qt::ElideMiddle, layout_.title.width());
    p_.drawText(layout_.title, Qt::AlignLeft | Qt::AlignVCenter, title);
    p_.restore();
  }

  void drawBearingAxis() {
    const QRect &plot = layout_.plot;
    const QColor text = palette_.color(QPalette::WindowText);
    const QColor grid = gridColour(palette_);
    const int line = layout_.lineHeight;
    for (int deg = -90; deg <= 90; deg += kBearingStepDeg) {
      const double x = xOf(deg);
      p_.setPen(deg == 0 ? faded(palette_.color(QPalette::Text), kGridAlpha) : grid);
      p_.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
      p_.setPen(text);
      const QRectF label(x - 2 * line, plot.bottom() + line / 4.0, 4 * line, line);
      p_.drawText(label, Qt::AlignHCenter | Qt::AlignTop, QString::number(deg));
    }
    const QRectF titleRow(plot.left(), plot.bottom() + line * 5 / 4.0, plot.width(), line);
    p_.drawText(titleRow, Qt::AlignHCenter | Qt::AlignVCenter, QObject::tr("Bearing (deg)"));
    // What the faint marks are, beside the axis title.
    const QRectF legend(layout_.keyBar.left() - 12 * line, titleRow.top(),
                        12 * line + layout_.keyBar.width(), line);
    const QString note = QObject::tr("below threshold");
    const QFontMetrics metrics = p_.fontMetrics();
    const double noteLeft = legend.right() - metrics.horizontalAdvance(note);
    p_.drawText(legend, Qt::AlignRight | Qt::AlignVCenter, note);
    p_.fillRect(QRectF(noteLeft - kFaintSide - line / 3.0, legend.center().y() - kFaintSide / 2.0,
                       kFaintSide, kFaintSide),
                faded(palette_.color(QPalette::Text), kFaintAlpha * 2));
  }

  void drawTimeAxis() {
    const QRect &plot = layout_.plot;
    const TimeUnit unit = timeUnitFor(span_);
    const double spanInUnit = span_ / unit.seconds;
    const double step = timeStep(spanInUnit);
    const bool beforeNewest = frame_.timeAxis == HistoryFrame::TimeAxis::BeforeNewest;
    const QColor text = palette_.color(QPalette::WindowText);
    const QColor grid = gridColour(palette_);
    const int line = layout_.lineHeight;
    const int labelRight = plot.left() - line / 3;
    for (int k = 0; k * step <= spanInUnit * (1 + 1e-9); ++k) {
      const double value = k * step;
      const double clock =
          beforeNewest ? frame_.toS - value * unit.seconds : frame_.fromS + value * unit.seconds;
      const double y = yOf(clock);
      p_.setPen(grid);
      p_.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
      p_.setPen(text);
      p_.drawText(QRectF(labelRight - 6 * line, y - line / 2.0, 6 * line, line),
                  Qt::AlignRight | Qt::AlignVCenter, number(value));
    }
    const QString title = beforeNewest ? QObject::tr("Time before now (%1)").arg(unit.name)
                                       : QObject::tr("Time in file (%1)").arg(unit.name);
    p_.setPen(text);
    drawUpward(p_, QPointF(area_.left() + line / 2.0 + line / 2.0, plot.center().y()), title);
  }

  static std::int64_t pixelNumber(double x, double y) {
    return static_cast<std::int64_t>(std::lround(y)) * kPixelRowStride + std::lround(x);
  }

  // A mark in the plot, the pixel it falls on, and the half width of its bar in pixels.
  struct Mark {
    std::int64_t pixel;
    QPointF at;
    double peak;
    double barHalfWidth;
  };

  // One detection per pixel, which is all a picture can show, so that an hour of runs on a
  // few hundred rows draws quickly. Of the detections on one pixel the strongest is kept;
  // they are drawn weakest first, so that the strongest lie on top. The faint marks sit on a
  // grid of their own size: a dense trail of them stays as faint as one.
  void drawMarks(const BearingHistory &history, DetectionStamps &stamps) {
    std::vector<Mark> faint;
    std::vector<Mark> strong;
    for (const HistoryEntry &entry : history.since(frame_.fromS)) {
      if (entry.clockS > frame_.toS || !entry.markDeg) {
        continue;
      }
      const QPointF at(xOf(*entry.markDeg), yOf(entry.clockS));
      if (entry.row.detected) {
        const double sd = entry.row.bearingSdDeg.value_or(0.0);
        strong.push_back(
            {pixelNumber(at.x(), at.y()), at, entry.row.peak, xOf(*entry.markDeg + sd) - at.x()});
      } else {
        const double column = std::round(at.x() / kFaintSide);
        const double row = std::round(at.y() / kFaintSide);
        faint.push_back({pixelNumber(column, row), QPointF(column, row) * kFaintSide, 0.0, 0.0});
      }
    }
    const auto byPixel = [](const Mark &a, const Mark &b) { return a.pixel < b.pixel; };
    const auto samePixel = [](const Mark &a, const Mark &b) { return a.pixel == b.pixel; };
    std::stable_sort(faint.begin(), faint.end(), byPixel);
    faint.erase(std::unique(faint.begin(), faint.end(), samePixel), faint.end());
    std::sort(strong.begin(), strong.end(), [](const Mark &a, const Mark &b) {
      return a.pixel != b.pixel ? a.pixel < b.pixel : a.peak > b.peak;
    });
    strong.erase(std::unique(strong.begin(), strong.end(), samePixel), strong.end());
    std::stable_sort(strong.begin(), strong.end(),
                     [](const Mark &a, const Mark &b) { return a.peak < b.peak; });

    p_.save();
    p_.setClipRect(layout_.plot);
    // The faint marks first, so that no detection is hidden under one.
    const QColor faintColour = faded(palette_.color(QPalette::Text), kFaintAlpha);
    std::vector<QRect> faintSquares;
    faintSquares.reserve(faint.size());
    for (const Mark &mark : faint) {
      faintSquares.emplace_back(static_cast<int>(std::lround(mark.at.x())) - kFaintSide / 2,
                                static_cast<int>(std::lround(mark.at.y())) - kFaintSide / 2,
                                kFaintSide, kFaintSide);
    }
    p_.setPen(Qt::NoPen);
    p_.setBrush(faintColour);
    p_.drawRects(faintSquares.data(), static_cast<int>(faintSquares.size()));
    drawBars(strong);
    p_.setRenderHint(QPainter::Antialiasing, true);
    const bool drawingVectors = p_.paintEngine()->type() == QPaintEngine::SVG;
    for (const Mark &mark : strong) {
      if (drawingVectors) {
        drawDetection(p_, mark.at, peakColour(mark.peak), palette_.color(QPalette::Base));
      } else {
        const QPixmap &stamp = stamps.of(mark.peak);
        p_.drawPixmap(mark.at - QPointF(kStampSide / 2.0, kStampSide / 2.0), stamp);
      }
    }
    p_.restore();
  }

  // The standard deviation of each detection's bearing as a bar across it, under the marks:
  // only those that reach beyond their mark, so that a steady source stays a clean trail.
  void drawBars(const std::vector<Mark> &marks) {
    std::vector<QLineF> bars;
    for (const Mark &mark : marks) {
      if (mark.barHalfWidth > kDetectionDiameter / 2.0) {
        bars.emplace_back(mark.at - QPointF(mark.barHalfWidth, 0.0),
                          mark.at + QPointF(mark.barHalfWidth, 0.0));
      }
    }
    p_.setPen(QPen(faded(palette_.color(QPalette::Text), kBarAlpha), 1.0));
    p_.drawLines(bars.data(), static_cast<int>(bars.size()));
  }

  // The key's colours, a line of its own for each row of the bar.
  static void drawKeyColours(QPainter &painter, const QRect &bar) {
    for (int y = bar.top(); y <= bar.bottom(); ++y) {
      const double peak = kCoefficientScale * (bar.bottom() - y) / std::max(1, bar.height() - 1);
      painter.setPen(peakColour(peak));
      painter.drawLine(bar.left(), y, bar.right(), y);
    }
  }

  void drawKey(QImage *keyColours) {
    const QRect &bar = layout_.keyBar;
    const int line = layout_.lineHeight;
    if (keyColours == nullptr) {
      drawKeyColours(p_, bar);
    } else {
      const qreal ratio = p_.device()->devicePixelRatioF();
      if (keyColours->size() != bar.size() * ratio || keyColours->devicePixelRatio() != ratio) {
        *keyColours = QImage(bar.size() * ratio, QImage::Format_RGB32);
        keyColours->setDevicePixelRatio(ratio);
        QPainter painter(keyColours);
        drawKeyColours(painter, QRect(QPoint(0, 0), bar.size()));
      }
      p_.drawImage(bar.topLeft(), *keyColours);
    }
    p_.setPen(palette_.color(QPalette::WindowText));
    p_.setBrush(Qt::NoBrush);
    p_.drawRect(bar.adjusted(0, 0, -1, -1));
    int labelsRight = bar.right();
    for (const double peak : kKeyTicks) {
      const double y = bar.bottom() - peak / kCoefficientScale * (bar.height() - 1);
      const QString label = number(peak);
      p_.drawLine(QPointF(bar.right(), y), QPointF(bar.right() + 3, y));
      const QRectF box(bar.right() + line / 3.0, y - line / 2.0, 4 * line, line);
      p_.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, label);
      labelsRight =
          std::max(labelsRight, bar.right() + line / 3 + p_.fontMetrics().horizontalAdvance(label));
    }
    drawUpward(p_, QPointF(labelsRight + line, bar.center().y()),
               QObject::tr("Peak (thousandths)"));
  }

  QPainter &p_;
  const QRect area_;
  const QPalette &palette_;
  const HistoryFrame &frame_;
  const Layout layout_;
  const double span_;
};

} // namespace

QColor peakColour(double peak) {
  const double share = std::clamp(peak / kCoefficientScale, 0.0, 1.0);
  // Hue from blue (240 degrees) down to red (0).
  return QColor::fromHsvF(static_cast<float>((1.0 - share) * 240.0 / 360.0), 0.9F, 0.95F);
}

void paintBearingHistory(QPainter &painter, const QRect &area, const QPalette &palette,
                         const BearingHistory &history, const HistoryFrame &frame,
                         HistoryPictureCache *cache) {
  painter.save();
  const QColor rim = palette.color(QPalette::Base);
  const qreal ratio = painter.device()->devicePixelRatioF();
  if (cache == nullptr || painter.paintEngine()->type() == QPaintEngine::SVG) {
    DetectionStamps stamps(rim, ratio);
    Picture(painter, area, palette, frame).draw(history, stamps, nullptr);
  } else {
    Picture(painter, area, palette, frame)
        .draw(history, cache->stampsFor(rim, ratio), &cache->keyColours());
  }
  painter.restore();
}

HistoryPictureCache::HistoryPictureCache() = default;
HistoryPictureCache::~HistoryPictureCache() = default;

DetectionStamps &HistoryPictureCache::stampsFor(const QColor &rim, qreal ratio) {
  if (!stamps_ || stampsRim_ != rim || stampsRatio_ != ratio) {
    stamps_ = std::make_unique<DetectionStamps>(rim, ratio);
    stampsRim_ = rim;
    stampsRatio_ = ratio;
  }
  return *stamps_;
}

} // namespace bs
