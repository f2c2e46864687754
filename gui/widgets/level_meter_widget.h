#pragma once

#include "base/stream_buffer.h"
#include "base/wave_format.h"
#include "gui/widgets/repaint_throttle.h"

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

namespace bs {

// A horizontal bar of one channel's peak level in dB below full scale. The bar jumps up
// to a louder buffer at once and falls by a fixed step per buffer fed (step-up decay). A
// clip mark at the right end lights when a sample reaches full scale, or comes within
// kClipDb of it, and holds for kClipHoldMs after the last such sample.
class LevelMeterWidget final : public QWidget {
  Q_OBJECT

public:
  static constexpr double kFloorDb = -60.0;
  static constexpr double kClipDb = -0.1;
  static constexpr std::int64_t kClipHoldMs = 3000;
  // Milliseconds on a steady clock.
  using Clock = std::function<std::int64_t()>;

  explicit LevelMeterWidget(QWidget *parent = nullptr);

  void setChannel(ChannelChoice channel);
  void setMode(ChannelMode mode);
  void feed(const StreamBuffer &buffer);
  // Shows no level: the stream it showed has stopped.
  void clear();

  // The level the bar shows, kFloorDb for silence.
  double shownDb() const { return shownDb_; }
  // Whether the clip mark is lit now.
  bool clipShown() const;
  // Replaces the steady clock the clip mark is held by.
  void setClock(Clock clock) { clock_ = std::move(clock); }

  QSize sizeHint() const override;

protected:
  void changeEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  int barWidth() const;
  QRect clipMarkRect() const;
  QRect scaleRect() const;
  void drawTicks(QPainter &painter, const QRect &scale) const;
  // The bar at full scale, with its ticks, over the scale's width.
  QPixmap fullBar() const;
  void repaintChanges();
  // Where the bar differs between what the screen shows and a bar `width` wide.
  QRect changedStretch(int width) const;

  ChannelChoice channel_ = ChannelChoice::Left;
  ChannelMode mode_ = ChannelMode::Stereo;
  // The fall per buffer fed.
  static constexpr double kDecayDb = 1.0;
  double shownDb_ = kFloorDb;
  // What the screen shows: the bar's width and the clip mark.
  int paintedWidth_ = 0;
  bool paintedClip_ = false;
  Clock clock_;
  std::optional<std::int64_t> lastClipMs_;
  // Takes the mark away when its hold ends.
  QTimer clipExpiry_;
  RepaintThrottle repaint_;
};

} // namespace bs
