#pragma once

#include <QDoubleSpinBox>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>

#include <cstdint>
#include <string>

namespace bs {

// The window's number controls. Each tells a change by its signal only when its value really
// changes, by the operator or by the program, inside the call that changed it (Qt's
// valueChanged over a direct connection).

class QtNumberEdit final : public QSpinBox {
  Q_OBJECT

public:
  QtNumberEdit(std::int32_t value, std::int32_t minimum, std::int32_t maximum,
               QWidget *parent = nullptr);

  // The text shown, which while the operator types may not be the value yet.
  std::string text() const;

signals:
  // The value has really changed, to `value`.
  void numberChanged(std::int32_t value);
};

class QtDecimalEdit final : public QDoubleSpinBox {
  Q_OBJECT

public:
  QtDecimalEdit(double value, double minimum, double maximum, int decimals = 2,
                QWidget *parent = nullptr);

  // Rounded to the box's decimals and held within its range; NaN leaves the box as it is.
  void setValue(double value);
  // A reading of a readout: as setValue, but one that rounds to the value shown touches
  // neither the text nor the screen.
  void showReading(double value);

  // A readout in a large font shows a value too wide for its room ("-100.00") a little
  // smaller, down to kSmallestFit of its font, rather than cut; its own font comes back as
  // soon as the value fits again.
  void setShrinkToFit(bool shrink);
  static constexpr double kSmallestFit = 0.6;

protected:
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void fitText();

  bool shrinkToFit_ = false;
};

// A vertical band slider in whole dB over the bands' gain range, without a scale.
class QtSlider final : public QSlider {
  Q_OBJECT

public:
  explicit QtSlider(QWidget *parent = nullptr);

signals:
  // The gain has really changed, to `db`.
  void gainChanged(std::int32_t db);
};

// A progress gauge from 0 to its maximum; progress beyond either end shows as that end.
class QtGauge final : public QProgressBar {
  Q_OBJECT

public:
  explicit QtGauge(QWidget *parent = nullptr);

  void setMaxValue(std::int32_t maxValue);
  void setProgress(std::int32_t progress);
};

} // namespace bs
