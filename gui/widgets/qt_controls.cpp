#include "gui/widgets/qt_controls.h"

#include "analysis/bands.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace bs {

QtNumberEdit::QtNumberEdit(std::int32_t value, std::int32_t minimum, std::int32_t maximum,
                           QWidget *parent)
    : QSpinBox(parent) {
  setRange(minimum, maximum);
  QSpinBox::setValue(value);
  // The value changes once the entry is complete (Enter, focus leaving, arrows), not at
  // every key: a half-typed rate or limit must not reach the handlers.
  setKeyboardTracking(false);
  setButtonSymbols(QAbstractSpinBox::NoButtons);
  // The boxes are narrow: five digits must fit.
  lineEdit()->setTextMargins(0, 0, 0, 0);
  connect(this, &QSpinBox::valueChanged, this,
          [this](int newValue) { emit numberChanged(newValue); });
}

std::string QtNumberEdit::text() const { return QSpinBox::text().toStdString(); }

QtDecimalEdit::QtDecimalEdit(double value, double minimum, double maximum, int decimals,
                             QWidget *parent)
    : QDoubleSpinBox(parent) {
  setDecimals(decimals);
  setRange(minimum, maximum);
  setButtonSymbols(QAbstractSpinBox::NoButtons);
  setKeyboardTracking(false);
  setValue(value);
}

void QtDecimalEdit::setValue(double value) {
  if (std::isnan(value)) {
    return;
  }
  QDoubleSpinBox::setValue(value);
}

void QtDecimalEdit::showReading(double value) {
  // The spin box's own rounding, to the text it would show.
  const double shown =
      QString::number(std::clamp(value, minimum(), maximum()), 'f', decimals()).toDouble();
  if (shown != this->value()) {
    setValue(value);
  }
}

void QtDecimalEdit::setShrinkToFit(bool shrink) {
  if (shrink && !shrinkToFit_) {
    connect(this, &QDoubleSpinBox::textChanged, this, &QtDecimalEdit::fitText);
  }
  shrinkToFit_ = shrink;
  fitText();
}

void QtDecimalEdit::resizeEvent(QResizeEvent *event) {
  QDoubleSpinBox::resizeEvent(event);
  fitText();
}

void QtDecimalEdit::changeEvent(QEvent *event) {
  QDoubleSpinBox::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    fitText();
  }
}

void QtDecimalEdit::fitText() {
  if (!shrinkToFit_) {
    return;
  }
  QLineEdit *line = lineEdit();
  // The line edit keeps a margin of two pixels each side of its text.
  constexpr int kTextMargins = 4;
  const int room = line->contentsRect().width() - kTextMargins;
  const QString shown = text();
  QFont fitted = font();
  const bool pixels = fitted.pixelSize() > 0;
  const double full = pixels ? fitted.pixelSize() : fitted.pointSizeF();
  double size = full;
  while (QFontMetrics(fitted).horizontalAdvance(shown) > room &&
         size - 1.0 >= full * kSmallestFit) {
    size -= pixels ? 1.0 : 0.5;
    if (pixels) {
      fitted.setPixelSize(static_cast<int>(size));
    } else {
      fitted.setPointSizeF(size);
    }
  }
  if (line->font() != fitted) {
    line->setFont(fitted);
  }
}

QtSlider::QtSlider(QWidget *parent) : QSlider(Qt::Vertical, parent) {
  setRange(kLowestBandGainDb, kHighestBandGainDb);
  setTickPosition(QSlider::NoTicks);
  setSingleStep(1);
  setPageStep(6);
  QSlider::setValue(0);
  connect(this, &QSlider::valueChanged, this, [this](int newValue) { emit gainChanged(newValue); });
}

QtGauge::QtGauge(QWidget *parent) : QProgressBar(parent) {
  setRange(0, 100);
  QProgressBar::setValue(0);
}

void QtGauge::setMaxValue(std::int32_t maxValue) {
  // A gauge cannot run backwards: a maximum below 0 shows as an empty range.
  setRange(0, std::max(maxValue, 0));
}

void QtGauge::setProgress(std::int32_t progress) {
  // Qt ignores a value outside the range; a file that has passed its limit shows full.
  QProgressBar::setValue(std::clamp(progress, minimum(), maximum()));
}

} // namespace bs
