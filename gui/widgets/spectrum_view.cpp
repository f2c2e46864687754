#include "gui/widgets/spectrum_view.h"

#include "gui/widgets/frequency_label.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace bs {

namespace {

constexpr int kRepaintIntervalMs = 50;
constexpr double kFullScale = 32768.0;
constexpr double kLeftMargin = 24.0;
constexpr double kBottomMargin = 12.0;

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
}

void SpectrumView::setSource(const Spectrum *spectrum) {
  spectrum_ = spectrum;
  update();
}

void SpectrumView::refresh() { repaint_.request(); }

QSize SpectrumView::sizeHint() const { return {225, 137}; }

void SpectrumView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  QFont small = font();
  small.setPointSizeF(6.5);
  painter.setFont(small);
  const QRectF plot(kLeftMargin, 2.0, width() - kLeftMargin - 4.0, height() - kBottomMargin - 4.0);
  if (spectrum_ == nullptr || plot.width() < 4 || plot.height() < 4) {
    return;
  }
  const std::int32_t length = spectrum_->fftLength();
  const std::int32_t rate = spectrum_->sampleRate();
  if (length < 4 || rate <= 0) {
    return;
  }
  const double lowHz = static_cast<double>(rate) / length;
  const double highHz = rate / 2.0;
  drawGrid(painter, plot, lowHz, highHz);
  traceSpectrum(plot, lowHz, highHz);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(plot);
  painter.setPen(QPen(QColor(80, 220, 120), 1.0));
  painter.drawPolyline(trace_);
}

void SpectrumView::drawGrid(QPainter &painter, const QRectF &plot, double lowHz, double highHz) {
  const LogAxis axis = makeAxis(plot, lowHz, highHz);
  const QColor minor(40, 40, 40);
  const QColor major(80, 80, 80);
  const QColor text(170, 170, 170);
  for (double decade = std::pow(10.0, std::floor(axis.logLow)); decade <= highHz; decade *= 10) {
    for (int step = 1; step < 10; ++step) {
      const double hz = decade * step;
      if (hz < lowHz || hz > highHz) {
        continue;
      }
      const double x = axis.x(hz);
      painter.setPen(step == 1 ? major : minor);
      painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
      if (step == 1) {
        painter.setPen(text);
        painter.drawText(QRectF(x - 20, plot.bottom() + 1, 40, kBottomMargin),
                         Qt::AlignHCenter | Qt::AlignTop, frequencyLabel(hz));
      }
    }
  }
  for (double db = kTopDb; db >= kBottomDb; db -= 30.0) {
    const double y = axis.y(db);
    painter.setPen(major);
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    painter.setPen(text);
    const double textTop = std::clamp(y - 6.0, 0.0, std::max(height() - 12.0, 0.0));
    painter.drawText(QRectF(0, textTop, kLeftMargin - 3, 12), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(db));
  }
}

void SpectrumView::traceSpectrum(const QRectF &plot, double lowHz, double highHz) {
  const LogAxis axis = makeAxis(plot, lowHz, highHz);
  const std::span<const std::int16_t> values = spectrum_->data();
  const std::int32_t length = spectrum_->fftLength();
  const std::size_t bins = std::min(static_cast<std::size_t>(length / 2), values.size() / 2);
  const double binHz = lowHz;
  trace_.clear();
  for (std::size_t bin = 1; bin < bins; ++bin) {
    trace_.append(QPointF(axis.x(static_cast<double>(bin) * binHz),
                          axis.y(magnitudeDb(values[2 * bin], values[2 * bin + 1]))));
  }
}

} // namespace bs
