#include "gui/widgets/bearing_history_widget.h"

#include <QPainter>

namespace bs {

BearingHistoryWidget::BearingHistoryWidget(const BearingHistory &history, QWidget *parent)
    : QWidget(parent), history_(history) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void BearingHistoryWidget::setFrame(const HistoryFrame &frame) {
  frame_ = frame;
  update();
}

QImage BearingHistoryWidget::picture() const {
  const qreal scale = devicePixelRatioF();
  QImage image(size() * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  QPainter painter(&image);
  painter.setFont(font());
  paintBearingHistory(painter, rect(), palette(), history_, frame_, &cache_);
  return image;
}

void BearingHistoryWidget::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  paintBearingHistory(painter, rect(), palette(), history_, frame_, &cache_);
}

} // namespace bs
