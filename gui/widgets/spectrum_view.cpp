#include "gui/widgets/spectrum_view.h"

#include "gui/widgets/frequency_label.h"
#include "gui/widgets/plot_style.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace bs {

namespace {

constexpr int kRepaintIntervalMs = 50;
constexpr double kFullScale = 32768.0;
constexpr double kDbStep = 30.0;

double magnitudeDb(std::int16_t re, std::int16_t im) {
  const double magnitude = std::hypot(static_cast<double>(re), static_cast<double>(im));
  if (magnitude == 0.0) {
    return SpectrumView::kBottomDb;
  }
  return std::clamp(20.0 * std::log10(magnitude / kFullScale), SpectrumView::kBottomDb,
                    SpectrumView::kTopDb);
}

struct LogAxis {
  QRectF plot;
  double logLow;
  double logSpan;

  double x(double hz) const {
    return plot.left() + (std::log10(hz) - logLow) / logSpan * plot.width();
  }
  double hz(double x) const {
    return std::pow(10.0, logLow + (x - plot.left()) / plot.width() * logSpan);
  }
  double y(double db) const {
    return plot.top() + (SpectrumView::kTopDb - db) /
                            (SpectrumView::kTopDb - SpectrumView::kBottomDb) * plot.height();
  }
};

LogAxis makeAxis(const QRectF &plot, double lowHz, double highHz) {
  return {plot, std::log10(lowHz), std::log10(highHz) - std::log10(lowHz)};
}

} // namespace

SpectrumView::SpectrumView(QWidget *parent)
    : QWidget(parent), repaint_(this, kRepaintIntervalMs, [this] { update(); }) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

void SpectrumView::showSpectrum(const SpectrumLines &lines) {
  data_.assign(lines.data.begin(), lines.data.end());
  sampleRate_ = lines.sampleRate;
  fftLength_ = lines.fftLength;
  shown_ = true;
  repaint_.request();
}

void SpectrumView::clear() {
  shown_ = false;
  update();
}

QSize SpectrumView::sizeHint() const { return {225, 137}; }

// Room at the left for the level labels, at the top for the "dB" title and at the bottom
// for the frequency labels and the "Hz" title, all in the axis font.
bool SpectrumView::event(QEvent *event) {
  return keepsToolTipOffReadout(event, plotArea().toRect()) || QWidget::event(event);
}

QRectF SpectrumView::plotArea() const {
  const QFontMetricsF metrics(axisFont(font()));
  const double left = metrics.horizontalAdvance(QStringLiteral("-90")) + 4.0;
  const double top = metrics.height() / 2.0 + 1.0;
  const double bottom = metrics.height() + 1.0;
  return {left, top, std::max(width() - left - 4.0, 0.0), std::max(height() - top - bottom, 0.0)};
}

std::optional<SpectrumView::Span> SpectrumView::span() const {
  if (!shown_) {
    return std::nullopt;
  }
  const std::int32_t length = fftLength_;
  const std::int32_t rate = sampleRate_;
  if (length < 4 || rate <= 0) {
    return std::nullopt;
  }
  return Span{static_cast<double>(rate) / length, rate / 2.0};
}

void SpectrumView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const PlotColours colours = plotColours(palette());
  const QRectF plot = plotArea();
  const auto shown = span();
  if (!shown || plot.width() < 4 || plot.height() < 4) {
    painter.fillRect(rect(), colours.ground);
    return;
  }
  painter.drawPixmap(0, 0, gridFor(*shown));
  painter.setFont(axisFont(font()));
  traceSpectrum(plot, *shown);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(plot);
  painter.setPen(QPen(colours.trace, 1.0));
  painter.drawPolyline(trace_);
  painter.restore();
  if (pointer_) {
    drawCursorReadout(painter, rect(), *pointer_, readoutAt(*pointer_), palette());
  }
}

const QPixmap &SpectrumView::gridFor(Span span) {
  // Kept while everything it is drawn from stays: the font too, which a platform theme may
  // replace without a font change reaching the widget.
  const double ratio = devicePixelRatioF();
  const QString fontKey = axisFont(font()).key();
  if (grid_.isNull() || grid_.size() != size() * ratio || grid_.devicePixelRatio() != ratio ||
      gridSpan_.lowHz != span.lowHz || gridSpan_.highHz != span.highHz || gridFontKey_ != fontKey ||
      gridPaletteKey_ != palette().cacheKey()) {
    grid_ = QPixmap(size() * ratio);
    grid_.setDevicePixelRatio(ratio);
    gridSpan_ = span;
    gridFontKey_ = fontKey;
    gridPaletteKey_ = palette().cacheKey();
    QPainter painter(&grid_);
    painter.fillRect(rect(), plotColours(palette()).ground);
    painter.setFont(fullySpecified(axisFont(font())));
    drawGrid(painter, plotArea(), span);
  }
  return grid_;
}

void SpectrumView::drawGrid(QPainter &painter, const QRectF &plot, Span span) {
  const LogAxis axis = makeAxis(plot, span.lowHz, span.highHz);
  const PlotColours colours = plotColours(palette());
  const QColor minor = colours.grid.lighter(isDark(colours.ground) ? 70 : 125);
  const double textHeight = QFontMetricsF(painter.font()).height();
  // The unit titles sit at the ends of their label rows, where no label is drawn.
  const QRectF hzTitle(plot.right() - 30, plot.bottom() + 1, 30 + 4, textHeight);
  const QRectF dbTitle(0, 0, plot.left() - 3, textHeight);
  painter.setPen(colours.text);
  painter.drawText(hzTitle, Qt::AlignRight | Qt::AlignTop, tr("Hz"));
  painter.drawText(dbTitle, Qt::AlignRight | Qt::AlignTop, tr("dB"));
  const double hzTitleLeft =
      plot.right() + 4 - QFontMetricsF(painter.font()).horizontalAdvance(tr("Hz"));
  for (double decade = std::pow(10.0, std::floor(axis.logLow)); decade <= span.highHz;
       decade *= 10) {
    for (int step = 1; step < 10; ++step) {
      const double hz = decade * step;
      if (hz < span.lowHz || hz > span.highHz) {
        continue;
      }
      const double x = axis.x(hz);
      painter.setPen(step == 1 ? colours.grid : minor);
      painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
      const QRectF label(x - 20, plot.bottom() + 1, 40, textHeight);
      const double labelRight =
          x + QFontMetricsF(painter.font()).horizontalAdvance(frequencyLabel(hz)) / 2.0;
      if (step == 1 && labelRight < hzTitleLeft - 2) {
        painter.setPen(colours.text);
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, frequencyLabel(hz));
      }
    }
  }
  for (double db = kTopDb; db >= kBottomDb; db -= kDbStep) {
    const double y = axis.y(db);
    painter.setPen(colours.grid);
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    // The top label gives way to the title above it.
    if (db == kTopDb) {
      continue;
    }
    painter.setPen(colours.text);
    const double textTop =
        std::clamp(y - textHeight / 2.0, 0.0, std::max(height() - textHeight, 0.0));
    painter.drawText(QRectF(0, textTop, plot.left() - 3, textHeight),
                     Qt::AlignRight | Qt::AlignVCenter, QString::number(db));
  }
}

void SpectrumView::traceSpectrum(const QRectF &plot, Span span) {
  const LogAxis axis = makeAxis(plot, span.lowHz, span.highHz);
  const std::span<const std::int16_t> values = data_;
  const std::size_t bins = std::min(static_cast<std::size_t>(fftLength_ / 2), values.size() / 2);
  const double binHz = span.lowHz;
  trace_.clear();
  for (std::size_t bin = 1; bin < bins; ++bin) {
    trace_.append(QPointF(axis.x(static_cast<double>(bin) * binHz),
                          axis.y(magnitudeDb(values[2 * bin], values[2 * bin + 1]))));
  }
}

QString SpectrumView::readoutAt(QPoint point) const {
  const QRectF plot = plotArea();
  const auto shown = span();
  if (!shown || !plot.contains(point) || plot.width() < 4) {
    return {};
  }
  const LogAxis axis = makeAxis(plot, shown->lowHz, shown->highHz);
  const std::span<const std::int16_t> values = data_;
  const std::size_t bins = std::min(static_cast<std::size_t>(fftLength_ / 2), values.size() / 2);
  if (bins < 2) {
    return {};
  }
  // The nearest bin on the axis as drawn: on a logarithmic axis bins k and k + 1 meet at
  // the geometric mean of their frequencies.
  const double wanted =
      std::clamp(axis.hz(point.x()) / shown->lowHz, 1.0, static_cast<double>(bins - 1));
  auto bin = static_cast<std::size_t>(std::floor(wanted));
  if (bin + 1 < bins &&
      wanted > std::sqrt(static_cast<double>(bin) * static_cast<double>(bin + 1))) {
    ++bin;
  }
  const double db = magnitudeDb(values[2 * bin], values[2 * bin + 1]);
  // A level that rounds to 0.0 reads as 0.0, not as "-0.0".
  const double tenths = std::round(db * 10.0) / 10.0;
  const QString level = db <= kBottomDb ? tr("below %1 dB").arg(kBottomDb)
                                        : tr("%1 dB").arg(tenths == 0.0 ? 0.0 : tenths, 0, 'f', 1);
  return tr("%1  %2").arg(frequencyText(static_cast<double>(bin) * shown->lowHz), level);
}

void SpectrumView::mouseMoveEvent(QMouseEvent *event) {
  pointer_ = event->position().toPoint();
  update();
}

void SpectrumView::leaveEvent(QEvent *) {
  pointer_.reset();
  update();
}

} // namespace bs
