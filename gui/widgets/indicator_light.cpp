#include "gui/widgets/indicator_light.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace bs {

namespace {

constexpr int kRepaintIntervalMs = 40;

} // namespace

IndicatorLight::IndicatorLight(const QString &label, QWidget *parent)
    : QWidget(parent), label_(label), repaint_(this, kRepaintIntervalMs, [this] {
        // A light switched on and off again within a frame has nothing new to show.
        if (lit_ != paintedLit_) {
          update();
        }
      }) {
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(label_);
  setToolTip(label_ + QStringLiteral(": ") + stateText());
}

QString IndicatorLight::stateText() const {
  return lit_ ? QStringLiteral("On") : QStringLiteral("Off");
}

void IndicatorLight::setValue(bool lit) {
  if (lit == lit_) {
    return;
  }
  lit_ = lit;
  setToolTip(label_ + QStringLiteral(": ") + stateText());
  repaint_.request();
}

QSize IndicatorLight::sizeHint() const { return {73, 33}; }

void IndicatorLight::paintEvent(QPaintEvent *event) {
  // Only a paint of the whole light shows its state all over.
  if (event->rect().contains(rect())) {
    paintedLit_ = lit_;
  }
  QPainter painter(this);
  const int side = std::clamp(height() - 10, 8, 18);
  const QRect light(4, (height() - side) / 2, side, side);
  painter.setPen(QColor(60, 60, 60));
  painter.setBrush(lit_ ? QColor(40, 230, 60) : QColor(30, 70, 35));
  painter.drawRect(light.adjusted(0, 0, -1, -1));
  if (lit_) {
    painter.setPen(QColor(200, 255, 200));
    painter.drawLine(light.left() + 2, light.top() + 2, light.left() + side / 2, light.top() + 2);
  }
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  const QRect text(light.right() + 6, 0, width() - light.right() - 8, height());
  painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, label_);
}

} // namespace bs
