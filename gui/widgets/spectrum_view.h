#pragma once

#include "dsp/fft_spectrum.h"
#include "gui/widgets/repaint_throttle.h"

#include <QPixmap>
#include <QPolygonF>
#include <QWidget>

#include <optional>
#include <vector>

namespace bs {

// Draws the latest transform of a spectrum as magnitude in dB against a logarithmic frequency
// axis, with the frequency and level under the mouse pointer. Bin 0 has no place on a
// logarithmic axis.
class SpectrumView final : public QWidget {
  Q_OBJECT

public:
  // The magnitudes are drawn in dB relative to a full-scale 16-bit value.
  static constexpr double kTopDb = 0.0;
  static constexpr double kBottomDb = -90.0;

  explicit SpectrumView(QWidget *parent = nullptr);

  // Shows these lines, kept until the next; call after feeding the spectrum. The view
  // repaints at most every 50 ms.
  void showSpectrum(const SpectrumLines &lines);
  // Shows no spectrum.
  void clear();

  // The area the data is drawn in, inside the axis labels.
  QRectF plotArea() const;
  // The frequency and level of the bin nearest to a point, as the readout shows them;
  // empty outside the plot or without a spectrum.
  QString readoutAt(QPoint point) const;
  // What the readout shows now: at the mouse pointer while it is over the plot.
  QString readout() const { return pointer_ ? readoutAt(*pointer_) : QString(); }

  QSize sizeHint() const override;

protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  struct Span {
    double lowHz;
    double highHz;
  };
  std::optional<Span> span() const;
  // The ground, the grid and the scales for a span, drawn once per size, palette and font.
  const QPixmap &gridFor(Span span);
  void drawGrid(QPainter &painter, const QRectF &plot, Span span);
  void traceSpectrum(const QRectF &plot, Span span);

  std::vector<std::int16_t> data_;
  std::int32_t sampleRate_ = 0;
  std::int32_t fftLength_ = 0;
  bool shown_ = false;
  QPolygonF trace_;
  QPixmap grid_;
  Span gridSpan_{};
  QString gridFontKey_;
  qint64 gridPaletteKey_ = 0;
  std::optional<QPoint> pointer_;
  RepaintThrottle repaint_;
};

} // namespace bs
