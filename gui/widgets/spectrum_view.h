#pragma once

#include "base/displays.h"
#include "gui/widgets/repaint_throttle.h"

#include <QPolygonF>
#include <QWidget>

namespace bs {

// Draws the latest transform of a spectrum display as magnitude in dB against a
// logarithmic frequency axis. Bin i of a transform of fftLength() samples lies at
// i * sampleRate() / fftLength(); bin 0 has no place on a logarithmic axis.
class SpectrumView final : public QWidget {
  Q_OBJECT

public:
  // The magnitudes are drawn in dB relative to a full-scale 16-bit value.
  static constexpr double kTopDb = 0.0;
  static constexpr double kBottomDb = -90.0;

  explicit SpectrumView(QWidget *parent = nullptr);

  // The spectrum must outlive the view, or be replaced by nullptr first.
  void setSource(const Spectrum *spectrum);
  // Call after feeding the spectrum; the view repaints at most every 50 ms.
  void refresh();

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void drawGrid(QPainter &painter, const QRectF &plot, double lowHz, double highHz);
  void traceSpectrum(const QRectF &plot, double lowHz, double highHz);

  const Spectrum *spectrum_ = nullptr;
  QPolygonF trace_;
  RepaintThrottle repaint_;
};

} // namespace bs
