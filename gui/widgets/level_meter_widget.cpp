#include "gui/widgets/level_meter_widget.h"

#include "base/rounding.h"
#include "dsp/channel_choice.h"

#include "gui/widgets/plot_style.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>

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

// The smallest magnitude that lights the clip mark.
const int kClipMagnitude =
    static_cast<int>(std::ceil(kFullScale * std::pow(10.0, LevelMeterWidget::kClipDb / 20.0)));

LevelMeterWidget::Clock steadyClock() {
  return [timer = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }()] { return static_cast<std::int64_t>(timer.elapsed()); };
}

} // namespace

LevelMeterWidget::LevelMeterWidget(QWidget *parent)
    : QWidget(parent), clock_(steadyClock()),
      repaint_(this, kRepaintIntervalMs, [this] { repaintChanges(); }) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  clipExpiry_.setSingleShot(true);
  clipExpiry_.setInterval(static_cast<int>(kClipHoldMs));
  QObject::connect(&clipExpiry_, &QTimer::timeout, this, [this] { repaint_.request(); });
}

bool LevelMeterWidget::clipShown() const {
  return isEnabled() && lastClipMs_ && clock_() - *lastClipMs_ < kClipHoldMs;
}

void LevelMeterWidget::setChannel(ChannelChoice channel) { channel_ = channel; }

void LevelMeterWidget::setMode(ChannelMode mode) { mode_ = mode; }

void LevelMeterWidget::feed(const StreamBuffer &buffer) {
  if (!isEnabled()) {
    return;
  }
  const int peak = peakMagnitude(buffer.samples(), pairSide(mode_, channel_));
  const double measured = peakDb(peak);
  shownDb_ = std::max(measured, std::max(kFloorDb, shownDb_ - kDecayDb));
  if (peak >= kClipMagnitude) {
    const bool wasShown = clipShown();
    lastClipMs_ = clock_();
    clipExpiry_.start();
    if (!wasShown) {
      repaint_.request();
    }
  }
  if (barWidth() != paintedWidth_) {
    repaint_.request();
  }
}

void LevelMeterWidget::clear() {
  shownDb_ = kFloorDb;
  lastClipMs_.reset();
  clipExpiry_.stop();
  repaint_.request();
}

QSize LevelMeterWidget::sizeHint() const { return {409, 25}; }

// The clip mark takes a square at the right end; the bar's scale ends before it.
QRect LevelMeterWidget::clipMarkRect() const {
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  const int side = std::max(inner.height() * 2 / 3, 3);
  return {inner.right() - side + 1, inner.top(), side, inner.height()};
}

int LevelMeterWidget::barWidth() const {
  const double fraction = (shownDb_ - kFloorDb) / -kFloorDb;
  return roundToInt32(fraction * std::max(clipMarkRect().left() - 2, 0));
}

void LevelMeterWidget::changeEvent(QEvent *event) {
  if (event->type() == QEvent::EnabledChange) {
    shownDb_ = kFloorDb;
    lastClipMs_.reset();
    update();
  }
  QWidget::changeEvent(event);
}

QRect LevelMeterWidget::scaleRect() const {
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  return {inner.left(), inner.top(), clipMarkRect().left() - 1 - inner.left(), inner.height()};
}

void LevelMeterWidget::drawTicks(QPainter &painter, const QRect &scale) const {
  // A tick every 10 dB.
  painter.setPen(plotColours(palette()).grid);
  for (int db = -50; db < 0; db += 10) {
    const int x = scale.left() + roundToInt32((db - kFloorDb) / -kFloorDb * scale.width());
    painter.drawLine(x, scale.bottom() - scale.height() / 4, x, scale.bottom());
  }
}

QPixmap LevelMeterWidget::fullBar() const {
  // The same for every meter of a size and palette: drawn once and kept for all of them.
  const double ratio = devicePixelRatioF();
  const QRect scale = scaleRect();
  const QString key = QStringLiteral("bs-level-meter-bar-%1x%2-%3-%4")
                          .arg(scale.width())
                          .arg(scale.height())
                          .arg(ratio)
                          .arg(plotColours(palette()).grid.rgba());
  QPixmap bar;
  if (QPixmapCache::find(key, &bar)) {
    return bar;
  }
  bar = QPixmap(scale.size() * ratio);
  bar.setDevicePixelRatio(ratio);
  {
    QPainter painter(&bar);
    const QRect at(QPoint(0, 0), scale.size());
    // Green up to -12 dB, amber to -3 dB, red to full scale, fixed along the scale.
    QLinearGradient gradient(at.left(), 0, at.right(), 0);
    gradient.setColorAt(0.0, QColor(0, 160, 60));
    gradient.setColorAt(0.8, QColor(40, 200, 60));
    gradient.setColorAt(0.85, QColor(230, 190, 0));
    gradient.setColorAt(0.95, QColor(240, 120, 0));
    gradient.setColorAt(1.0, QColor(220, 0, 0));
    painter.fillRect(at, gradient);
    drawTicks(painter, at);
  }
  QPixmapCache::insert(key, bar);
  return bar;
}

void LevelMeterWidget::paintEvent(QPaintEvent *event) {
  QPainter painter(this);
  const PlotColours colours = plotColours(palette());
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  const QRect clipMark = clipMarkRect();
  const QRect scale = scaleRect();
  painter.fillRect(rect(), isEnabled() ? colours.ground : palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.drawLine(clipMark.left() - 1, inner.top(), clipMark.left() - 1, inner.bottom());
  const int width = isEnabled() ? barWidth() : 0;
  const bool clip = clipShown();
  // The ticks lie over the bar as they would be drawn on it.
  drawTicks(painter, scale);
  if (width > 0) {
    const double ratio = devicePixelRatioF();
    painter.drawPixmap(QRect(scale.topLeft(), QSize(width, scale.height())), fullBar(),
                       QRectF(0, 0, width * ratio, scale.height() * ratio));
  }
  if (clip) {
    painter.fillRect(clipMark, QColor(230, 0, 0));
  }
  // The screen now shows the level where this paint reached. A paint of less than what
  // moved (the level fell again after its frame) leaves parts of the bar as they were: the
  // whole meter follows at once, so that none of them stays behind.
  const QRegion moved =
      QRegion(changedStretch(width)) + (clip != paintedClip_ ? clipMark : QRect());
  if (moved.subtracted(event->region()).isEmpty()) {
    paintedWidth_ = width;
    paintedClip_ = clip;
  } else {
    update();
  }
}

QRect LevelMeterWidget::changedStretch(int width) const {
  const int left = scaleRect().left() + std::min(width, paintedWidth_);
  return {left, 0, std::abs(width - paintedWidth_), height()};
}

void LevelMeterWidget::repaintChanges() {
  // Only what moved: the stretch of the bar between the level painted and the level now,
  // and the clip mark when it came or went.
  const int width = isEnabled() ? barWidth() : 0;
  if (width != paintedWidth_) {
    update(changedStretch(width));
  }
  if (clipShown() != paintedClip_) {
    update(clipMarkRect());
  }
}

} // namespace bs
