#include "gui/widgets/level_meter_widget.h"

#include "base/rounding.h"
#include "dsp/channel_choice.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bs {

namespace {

constexpr int kRepaintIntervalMs = 40;
constexpr double kFullScale = 32768.0;

// The loudest sample magnitude on the side read; whole pairs only.
int peakMagnitude(std::span<const std::int16_t> samples, PairSide side) {
  int peak = 0;
  const std::size_t pairs = samples.size() / 2;
  for (std::size_t i = 0; i < pairs; ++i) {
    const int left = std::abs(static_cast<int>(samples[2 * i]));
    const int right = std::abs(static_cast<int>(samples[2 * i + 1]));
    const int magnitude = side == PairSide::Left    ? left
                          : side == PairSide::Right ? right
                                                    : std::max(left, right);
    peak = std::max(peak, magnitude);
  }
  return peak;
}

double peakDb(int peak) {
  if (peak == 0) {
    return LevelMeterWidget::kFloorDb;
  }
  return std::max(LevelMeterWidget::kFloorDb, 20.0 * std::log10(peak / kFullScale));
}

} // namespace

LevelMeterWidget::LevelMeterWidget(QWidget *parent)
    : QWidget(parent), repaint_(this, kRepaintIntervalMs, [this] { update(); }) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void LevelMeterWidget::setChannel(ChannelChoice channel) { channel_ = channel; }

void LevelMeterWidget::setMode(ChannelMode mode) { mode_ = mode; }

void LevelMeterWidget::setEnabled(bool enabled) { QWidget::setEnabled(enabled); }

void LevelMeterWidget::setDecay(int tenthsOfDbPerFeed) {
  decayDb_ = std::max(0, tenthsOfDbPerFeed) / 10.0;
}

void LevelMeterWidget::feed(const StreamBuffer &buffer) {
  if (!isEnabled()) {
    return;
  }
  const double measured = peakDb(peakMagnitude(buffer.samples(), pairSide(mode_, channel_)));
  shownDb_ = std::max(measured, std::max(kFloorDb, shownDb_ - decayDb_));
  if (barWidth() != paintedWidth_) {
    repaint_.request();
  }
}

void LevelMeterWidget::clear() {
  shownDb_ = kFloorDb;
  repaint_.request();
}

QSize LevelMeterWidget::sizeHint() const { return {409, 25}; }

int LevelMeterWidget::barWidth() const {
  const double fraction = (shownDb_ - kFloorDb) / -kFloorDb;
  return roundToInt32(fraction * (width() - 2));
}

void LevelMeterWidget::changeEvent(QEvent *event) {
  if (event->type() == QEvent::EnabledChange) {
    shownDb_ = kFloorDb;
    update();
  }
  QWidget::changeEvent(event);
}

void LevelMeterWidget::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  painter.fillRect(rect(), isEnabled() ? QColor(24, 24, 24) : palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  paintedWidth_ = isEnabled() ? barWidth() : 0;
  if (paintedWidth_ > 0) {
    // Green up to -12 dB, amber to -3 dB, red to full scale, fixed along the scale.
    QLinearGradient gradient(inner.left(), 0, inner.right(), 0);
    gradient.setColorAt(0.0, QColor(0, 160, 60));
    gradient.setColorAt(0.8, QColor(40, 200, 60));
    gradient.setColorAt(0.85, QColor(230, 190, 0));
    gradient.setColorAt(0.95, QColor(240, 120, 0));
    gradient.setColorAt(1.0, QColor(220, 0, 0));
    painter.fillRect(QRect(inner.left(), inner.top(), paintedWidth_, inner.height()), gradient);
  }
  // A tick every 10 dB.
  painter.setPen(isEnabled() ? QColor(90, 90, 90) : palette().color(QPalette::Mid));
  for (int db = -50; db < 0; db += 10) {
    const int x = inner.left() + roundToInt32((db - kFloorDb) / -kFloorDb * inner.width());
    painter.drawLine(x, inner.bottom() - inner.height() / 4, x, inner.bottom());
  }
}

} // namespace bs
