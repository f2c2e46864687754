#pragma once

#include "base/wave_format.h"
#include "dsp/spectrogram_columns.h"
#include "gui/widgets/repaint_throttle.h"
#include "session/defaults.h"

#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

namespace bs {

// A scrolling waterfall: one column per fftLength() samples of the channel shown, newest
// at the right, frequency rising upwards from 0 Hz to half the sample rate divided by the
// zoom, with its frequency scale at the left and a scale of seconds before now below. The
// time, frequency and level under the mouse pointer are shown beside it. The columns'
// levels are written into a fixed ring, a byte a pixel, so a steady stream does not
// allocate; at each display frame the picture on the screen moves left by the new columns,
// and only they are drawn. A new length, rate or zoom starts the waterfall afresh, so that
// the scales always hold for every column shown; a new size (the window's zoom) keeps it,
// the newest columns at the right and every row at its frequency.
class SpectrogramWidget final : public QWidget {
  Q_OBJECT

public:
  static constexpr std::int32_t kMinFftLength = SpectrogramColumns::kMinFftLength;
  static constexpr std::int32_t kMaxFftLength = SpectrogramColumns::kMaxFftLength;
  static constexpr std::int32_t kMaxZoom = 64;
  // Colours span this range in dB relative to a full-scale sine, down to the analysis's floor.
  static constexpr double kTopDb = 0.0;
  static constexpr double kBottomDb = SpectrogramColumns::kFloorDb;

  // A mark of the time scale: its place across the widget, its label and where the label
  // goes.
  struct TimeTick {
    int x;
    QString text;
    QRect label;
  };

  explicit SpectrogramWidget(QWidget *parent = nullptr);
  ~SpectrogramWidget() override;

  void setMode(ChannelMode mode);
  void setChannel(ChannelChoice channel);
  void setSampleRate(std::int32_t rate);
  // Takes the allowed length nearest to the one asked for.
  void setFftLength(std::int32_t length);
  std::int32_t zoom() const { return zoom_; }
  // Keeps the zoom within 1 to kMaxZoom.
  void setZoom(std::int32_t zoom);
  void feedPcm(std::span<const std::int16_t> samples);

  ChannelMode mode() const { return mode_; }
  ChannelChoice channel() const { return channel_; }
  std::int32_t sampleRate() const { return sampleRate_; }
  std::int32_t fftLength() const { return columns_.fftLength(); }
  // The highest frequency shown, at the top edge.
  double topHz() const;
  // The power of two from kMinFftLength to kMaxFftLength nearest to `length`.
  static std::int32_t allowedFftLength(std::int32_t length) {
    return SpectrogramColumns::allowedFftLength(length);
  }

  // The waterfall as shown, oldest column at the left; and the image row that shows a
  // frequency, -1 when it is out of view.
  QImage waterfall() const;
  int rowOf(double hz) const;
  // Where the waterfall is drawn, right of the frequency scale and above the time scale.
  QRect waterfallArea() const;
  // The seconds one column spans, and the marks of the time scale.
  double columnSeconds() const;
  std::vector<TimeTick> timeTicks() const;
  // Time, frequency and level at a point of the waterfall; empty elsewhere.
  QString readoutAt(QPoint point) const;
  QString readout() const { return pointer_ ? readoutAt(*pointer_) : QString(); }

  QSize sizeHint() const override;

protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  struct BinRange {
    int first;
    int end;
  };

  double rowLowHz(int row) const;
  int scaleWidth() const;
  int timeScaleHeight() const;
  void drawTimeScale(QPainter &painter) const;
  void drawColumn(std::span<const double> binDb);
  // At a frame: the waterfall on the screen moves on by the columns drawn since.
  void showNewColumns();
  // The waterfall's pixels over a rect of the ring, oldest column at the left.
  QImage picture(const QRect &rect) const;
  void drawWaterfall(QPainter &painter, const QRegion &region);
  void layoutRows();
  void resetWaterfall();
  void keepWaterfall();
  void renderScale();

  ChannelMode mode_ = ChannelMode::Stereo;
  ChannelChoice channel_ = ChannelChoice::Left;
  std::int32_t sampleRate_ = defaults::kRate;
  std::int32_t zoom_ = 1;

  SpectrogramColumns columns_{512};
  std::vector<int> binLevels_;
  std::vector<BinRange> rowBins_;
  std::array<QRgb, 256> colours_{};

  // The ring's size, and the level index of every pixel of it, row by row.
  QSize ring_;
  std::vector<std::uint8_t> levels_;
  int nextColumn_ = 0;
  int columnsShown_ = 0;
  // Columns drawn into the ring since it started, and how many of them the screen shows;
  // the newest ones as drawn for the screen at the last frame, where they go.
  std::int64_t columnsDrawn_ = 0;
  std::int64_t columnsOnScreen_ = 0;
  QImage freshColumns_;
  QRect freshRect_;
  std::optional<QPoint> pointer_;
  // The frequency scale at the left, and the time scale below on a clear ground.
  QPixmap scale_;
  QPixmap timeScale_;
  RepaintThrottle repaint_;
};

} // namespace bs
