#pragma once

#include "base/displays.h"
#include "gui/widgets/repaint_throttle.h"

#include <QWidget>

namespace bs {

// A horizontal bar of one channel's peak level in dB below full scale. The bar jumps up
// to a louder buffer at once and falls by a fixed step per buffer fed (step-up decay).
class LevelMeterWidget final : public QWidget, public LevelMeter {
  Q_OBJECT

public:
  static constexpr double kFloorDb = -60.0;

  explicit LevelMeterWidget(QWidget *parent = nullptr);

  void setChannel(ChannelChoice channel) override;
  void setMode(ChannelMode mode) override;
  void setEnabled(bool enabled) override;
  void feed(const StreamBuffer &buffer) override;
  // Shows no level: the stream it showed has stopped.
  void clear();

  // The fall per buffer in tenths of a dB.
  void setDecay(int tenthsOfDbPerFeed);
  // The level the bar shows, kFloorDb for silence.
  double shownDb() const { return shownDb_; }

  QSize sizeHint() const override;

protected:
  void changeEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  int barWidth() const;

  ChannelChoice channel_ = ChannelChoice::Left;
  ChannelMode mode_ = ChannelMode::Stereo;
  double decayDb_ = 1.0;
  double shownDb_ = kFloorDb;
  int paintedWidth_ = 0;
  RepaintThrottle repaint_;
};

} // namespace bs
