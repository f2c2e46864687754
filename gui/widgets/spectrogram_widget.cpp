#include "gui/widgets/spectrogram_widget.h"

#include "base/rounding.h"
#include "dsp/channel_choice.h"
#include "gui/widgets/frequency_label.h"
#include "gui/widgets/plot_style.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace bs {

namespace {

constexpr int kRepaintIntervalMs = 50;
constexpr int kMinScaleGapPx = 36;
constexpr int kTickLength = 4;

// Dark blue through magenta and orange to pale yellow: loud lines stand out on quiet ground.
std::array<QRgb, 256> makeColours() {
  struct Stop {
    double at;
    double r, g, b;
  };
  constexpr std::array<Stop, 6> stops{{{0.0, 0, 0, 4},
                                       {0.2, 40, 11, 84},
                                       {0.45, 137, 34, 106},
                                       {0.65, 220, 72, 55},
                                       {0.85, 250, 165, 10},
                                       {1.0, 252, 255, 164}}};
  std::array<QRgb, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const double at = static_cast<double>(i) / 255.0;
    std::size_t s = 1;
    while (s + 1 < stops.size() && stops[s].at < at) {
      ++s;
    }
    const Stop &a = stops[s - 1];
    const Stop &b = stops[s];
    const double t = (at - a.at) / (b.at - a.at);
    colours[i] = qRgb(roundToInt32(a.r + (b.r - a.r) * t), roundToInt32(a.g + (b.g - a.g) * t),
                      roundToInt32(a.b + (b.b - a.b) * t));
  }
  return colours;
}

// A step of 1, 2 or 5 times a power of ten that keeps labels at least minGap apart.
double scaleStep(double spanHz, double heightPx, double minGapPx) {
  const double rough = spanHz * minGapPx / std::max(heightPx, 1.0);
  const double decade = std::pow(10.0, std::floor(std::log10(rough)));
  for (double factor : {1.0, 2.0, 5.0}) {
    if (factor * decade >= rough) {
      return factor * decade;
    }
  }
  return 10.0 * decade;
}

} // namespace

SpectrogramWidget::SpectrogramWidget(QWidget *parent)
    : QWidget(parent), colours_(makeColours()),
      repaint_(this, kRepaintIntervalMs, [this] { showNewColumns(); }) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  binLevels_.resize(kMaxFftLength / 2 + 1);
  columns_.setSide(pairSide(mode_, channel_));
  resetWaterfall();
}

SpectrogramWidget::~SpectrogramWidget() = default;

void SpectrogramWidget::setMode(ChannelMode mode) {
  mode_ = mode;
  columns_.setSide(pairSide(mode_, channel_));
}

void SpectrogramWidget::setChannel(ChannelChoice channel) {
  channel_ = channel;
  columns_.setSide(pairSide(mode_, channel_));
}

void SpectrogramWidget::setSampleRate(std::int32_t rate) {
  if (rate <= 0 || rate == sampleRate_) {
    return;
  }
  sampleRate_ = rate;
  resetWaterfall();
}

void SpectrogramWidget::setFftLength(std::int32_t length) {
  if (allowedFftLength(length) == fftLength()) {
    return;
  }
  columns_.setFftLength(length);
  resetWaterfall();
}

void SpectrogramWidget::setZoom(std::int32_t zoom) {
  const std::int32_t kept = std::clamp(zoom, 1, kMaxZoom);
  if (kept == zoom_) {
    return;
  }
  zoom_ = kept;
  resetWaterfall();
}

double SpectrogramWidget::topHz() const { return sampleRate_ / 2.0 / zoom_; }

void SpectrogramWidget::feedPcm(std::span<const std::int16_t> samples) {
  const std::size_t columns =
      columns_.feed(samples, [this](std::span<const double> binDb) { drawColumn(binDb); });
  if (columns > 0) {
    repaint_.request();
  }
}

void SpectrogramWidget::drawColumn(std::span<const double> binDb) {
  for (std::size_t bin = 0; bin < binDb.size(); ++bin) {
    binLevels_[bin] =
        std::clamp(roundToInt32((binDb[bin] - kBottomDb) / (kTopDb - kBottomDb) * 255.0), 0, 255);
  }
  if (ring_.isEmpty()) {
    return;
  }
  const auto width = static_cast<std::size_t>(ring_.width());
  for (int row = 0; row < ring_.height(); ++row) {
    const BinRange range = rowBins_[static_cast<std::size_t>(row)];
    int level = 0;
    for (int bin = range.first; bin < range.end; ++bin) {
      level = std::max(level, binLevels_[static_cast<std::size_t>(bin)]);
    }
    levels_[static_cast<std::size_t>(row) * width + static_cast<std::size_t>(nextColumn_)] =
        static_cast<std::uint8_t>(level);
  }
  nextColumn_ = (nextColumn_ + 1) % ring_.width();
  columnsShown_ = std::min(columnsShown_ + 1, ring_.width());
  ++columnsDrawn_;
}

void SpectrogramWidget::showNewColumns() {
  const QRect area = waterfallArea();
  const std::int64_t fresh = columnsDrawn_ - columnsOnScreen_;
  if (fresh <= 0) {
    return;
  }
  // The readout's box lies over the waterfall and would move with it.
  if (pointer_ || fresh >= area.width() || ring_ != area.size() || !isVisible()) {
    update(area);
    return;
  }
  // What is on the screen moves left by the new columns, which are drawn at the right end as
  // they are now: columns that come before the paint wait for the next frame.
  const int columns = static_cast<int>(fresh);
  freshRect_ = QRect(area.right() - columns + 1, area.top(), columns, area.height());
  freshColumns_ = picture(freshRect_.translated(-area.topLeft()));
  columnsOnScreen_ = columnsDrawn_;
  scroll(-columns, 0, area);
}

QImage SpectrogramWidget::picture(const QRect &rect) const {
  QImage image(rect.size(), QImage::Format_RGB32);
  const int width = ring_.width();
  for (int y = 0; y < rect.height(); ++y) {
    const std::uint8_t *row =
        levels_.data() + static_cast<std::size_t>(rect.top() + y) * static_cast<std::size_t>(width);
    auto *pixels = reinterpret_cast<QRgb *>(image.scanLine(y));
    // Column by age: the oldest shown at the left, the newest at the right.
    int column = (nextColumn_ + rect.left()) % width;
    for (int x = 0; x < rect.width(); ++x) {
      pixels[x] = colours_[row[column]];
      column = column + 1 == width ? 0 : column + 1;
    }
  }
  return image;
}

void SpectrogramWidget::drawWaterfall(QPainter &painter, const QRegion &region) {
  const QRect area = waterfallArea();
  const QRegion shown = region & area;
  if (shown.isEmpty()) {
    return;
  }
  // In bands of rows: a whole repaint needs no second copy of the picture, and a narrow
  // strip is not handed out to the painter's threads in pieces of a few pixels.
  constexpr int kBandRows = 32;
  if (!freshColumns_.isNull() && freshRect_.contains(shown.boundingRect())) {
    for (int top = 0; top < freshColumns_.height(); top += kBandRows) {
      painter.drawImage(freshRect_.topLeft() + QPoint(0, top), freshColumns_,
                        QRect(0, top, freshColumns_.width(), kBandRows));
    }
    freshColumns_ = QImage();
    return;
  }
  freshColumns_ = QImage();
  for (const QRect &rect : shown) {
    const QRect inRing = rect.translated(-area.topLeft()).intersected(QRect(QPoint(), ring_));
    for (int top = inRing.top(); top <= inRing.bottom(); top += kBandRows) {
      const QRect band(inRing.left(), top, inRing.width(),
                       std::min(kBandRows, inRing.bottom() - top + 1));
      painter.drawImage(area.topLeft() + band.topLeft(), picture(band));
    }
  }
  if (QRegion(area).subtracted(shown).isEmpty()) {
    columnsOnScreen_ = columnsDrawn_;
  } else if (columnsOnScreen_ != columnsDrawn_) {
    // A part drawn newer than the rest of the screen: all of it follows at the next paint.
    update(area);
  }
}

double SpectrogramWidget::rowLowHz(int row) const {
  const int height = ring_.height();
  return topHz() * (height - 1 - row) / height;
}

void SpectrogramWidget::layoutRows() {
  // Each row shows the loudest bin whose frequency falls in it; a row narrower than a bin
  // shows the bin nearest to its middle.
  const int height = ring_.height();
  const double binHz = static_cast<double>(sampleRate_) / fftLength();
  const int lastBin = fftLength() / 2;
  rowBins_.resize(static_cast<std::size_t>(std::max(height, 0)));
  for (int row = 0; row < height; ++row) {
    const double low = rowLowHz(row);
    const double high = row == 0 ? topHz() : rowLowHz(row - 1);
    int first = std::min(roundToInt32(std::ceil(low / binHz)), lastBin);
    int end = std::min(roundToInt32(std::ceil(high / binHz)), lastBin + 1);
    if (end <= first) {
      first = std::min(roundToInt32((low + high) / 2.0 / binHz), lastBin);
      end = first + 1;
    }
    rowBins_[static_cast<std::size_t>(row)] = {first, end};
  }
}

void SpectrogramWidget::resetWaterfall() {
  const QSize area = waterfallArea().size();
  ring_ = area;
  levels_.assign(static_cast<std::size_t>(area.width()) * static_cast<std::size_t>(area.height()),
                 0);
  levels_.shrink_to_fit();
  nextColumn_ = 0;
  columnsShown_ = 0;
  columnsDrawn_ = 0;
  columnsOnScreen_ = 0;
  freshColumns_ = QImage();
  layoutRows();
  renderScale();
  update();
}

void SpectrogramWidget::keepWaterfall() {
  const QSize area = waterfallArea().size();
  if (ring_.isEmpty() || ring_ == area) {
    renderScale();
    update();
    return;
  }
  const QSize oldRing = ring_;
  const std::vector<std::uint8_t> oldLevels = levels_;
  const int oldWidth = oldRing.width();
  const int oldHeight = oldRing.height();
  const int oldNext = nextColumn_;
  const int oldShown = columnsShown_;
  resetWaterfall();
  // Column by age, newest at the right; row by the frequency it shows, both sides spanning
  // 0 Hz to the top.
  const int width = ring_.width();
  const int height = ring_.height();
  const int kept = std::min(oldShown, width);
  for (int age = 0; age < kept; ++age) {
    const int from = (oldNext - 1 - age + oldWidth) % oldWidth;
    const int to = width - 1 - age;
    for (int row = 0; row < height; ++row) {
      const int oldRow = std::min(oldHeight - 1, row * oldHeight / height);
      const std::uint8_t level =
          oldLevels[static_cast<std::size_t>(oldRow) * static_cast<std::size_t>(oldWidth) +
                    static_cast<std::size_t>(from)];
      levels_[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
              static_cast<std::size_t>(to)] = level;
    }
  }
  // The ring now runs oldest first from its left edge, where the next column goes.
  nextColumn_ = 0;
  columnsShown_ = kept;
  update();
}

// The scales are in the axis font, so they grow and shrink with the widget's font.
int SpectrogramWidget::scaleWidth() const {
  return QFontMetrics(axisFont(font())).horizontalAdvance(QStringLiteral("22.5k")) + kTickLength +
         3;
}

int SpectrogramWidget::timeScaleHeight() const {
  return QFontMetrics(axisFont(font())).height() + kTickLength;
}

QRect SpectrogramWidget::waterfallArea() const {
  const int left = scaleWidth();
  return {left, 0, std::max(width() - left, 1), std::max(height() - timeScaleHeight(), 1)};
}

double SpectrogramWidget::columnSeconds() const {
  return static_cast<double>(fftLength()) / sampleRate_;
}

std::vector<SpectrogramWidget::TimeTick> SpectrogramWidget::timeTicks() const {
  const QRect area = waterfallArea();
  const double spanSeconds = area.width() * columnSeconds();
  const QFontMetrics metrics(axisFont(font()));
  const double minGap = 2.0 * metrics.horizontalAdvance(QStringLiteral("-888 s"));
  const double step = scaleStep(spanSeconds, area.width(), minGap);
  std::vector<TimeTick> ticks;
  const int top = area.bottom() + kTickLength;
  // Whole multiples of the step, counted so that sums of a decimal step do not drift.
  for (int n = 0; n * step <= spanSeconds; ++n) {
    const double seconds = n * step;
    const int x = std::min(area.left() + area.width() - roundToInt32(seconds / columnSeconds()),
                           area.right());
    const QString text = n == 0 ? tr("0 s") : tr("-%1 s").arg(QString::number(seconds, 'g', 4));
    const int textWidth = metrics.horizontalAdvance(text);
    // Centred under its mark, kept inside at the right end and clear of the frequency
    // scale's unit at the left.
    const int left = std::max(std::min(x - textWidth / 2, width() - textWidth), area.left());
    ticks.push_back({x, text, QRect(left, top, textWidth, metrics.height())});
  }
  return ticks;
}

void SpectrogramWidget::drawTimeScale(QPainter &painter) const {
  const QRect area = waterfallArea();
  const int top = area.bottom() + 1;
  painter.fillRect(QRect(0, top, width(), height() - top), palette().color(QPalette::Window));
  painter.setFont(fullySpecified(axisFont(font())));
  painter.setPen(palette().color(QPalette::WindowText));
  const QFontMetrics metrics(painter.font());
  for (const TimeTick &tick : timeTicks()) {
    painter.drawLine(tick.x, top, tick.x, top + kTickLength - 1);
    painter.drawText(tick.label, Qt::AlignCenter, tick.text);
  }
  // The unit of the frequency scale, under it.
  painter.drawText(QRect(0, top + kTickLength - 1, area.left() - kTickLength, metrics.height()),
                   Qt::AlignRight | Qt::AlignVCenter, tr("Hz"));
}

void SpectrogramWidget::renderScale() {
  const QRect area = waterfallArea();
  const int height = area.height();
  const int width = area.left();
  // Drawn at the screen's own resolution, so the labels stay sharp on a scaled desktop.
  const double ratio = devicePixelRatioF();
  // The scale of seconds below, which stays as it is while the columns move past it.
  const int below = area.bottom() + 1;
  timeScale_ = QPixmap(QSize(this->width(), std::max(this->height() - below, 1)) * ratio);
  timeScale_.setDevicePixelRatio(ratio);
  {
    QPainter painter(&timeScale_);
    painter.translate(0, -below);
    drawTimeScale(painter);
  }
  scale_ = QPixmap(QSize(width, height) * ratio);
  scale_.setDevicePixelRatio(ratio);
  scale_.fill(palette().color(QPalette::Window));
  QPainter painter(&scale_);
  painter.setFont(fullySpecified(axisFont(font())));
  painter.setPen(palette().color(QPalette::WindowText));
  const double textHeight = QFontMetricsF(painter.font()).height();
  const double top = topHz();
  const double step = scaleStep(top, height, std::max<double>(kMinScaleGapPx, 2.5 * textHeight));
  for (int n = 0; n * step <= top; ++n) {
    const double hz = n * step;
    const double y = height * (1.0 - hz / top);
    painter.drawLine(QPointF(width - kTickLength, y), QPointF(width, y));
    const double textTop = std::clamp(y - textHeight / 2.0, 0.0, height - textHeight);
    painter.drawText(QRectF(0, textTop, width - kTickLength - 1, textHeight),
                     Qt::AlignRight | Qt::AlignVCenter, frequencyLabel(hz));
  }
}

QString SpectrogramWidget::readoutAt(QPoint point) const {
  const QRect area = waterfallArea();
  if (!area.contains(point) || ring_ != area.size()) {
    return {};
  }
  const int shown = point.x() - area.left();
  const int row = point.y() - area.top();
  const int width = ring_.width();
  const double seconds = (width - 1 - shown) * columnSeconds();
  const double highHz = row == 0 ? topHz() : rowLowHz(row - 1);
  const QString place =
      tr("%1 s  %2")
          .arg(seconds == 0.0 ? QStringLiteral("0") : QString::number(-seconds, 'f', 2))
          .arg(frequencyText((rowLowHz(row) + highHz) / 2.0));
  // Columns older than the waterfall's start hold nothing yet.
  if (shown < width - columnsShown_) {
    return place;
  }
  const int column = (nextColumn_ + shown) % width;
  const int level = levels_[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(column)];
  const double db = kBottomDb + level / 255.0 * (kTopDb - kBottomDb);
  return level == 0 ? tr("%1  below %2 dB").arg(place).arg(kBottomDb)
                    : tr("%1  %2 dB").arg(place).arg(db, 0, 'f', 0);
}

bool SpectrogramWidget::event(QEvent *event) {
  return keepsToolTipOffReadout(event, waterfallArea()) || QWidget::event(event);
}

void SpectrogramWidget::changeEvent(QEvent *event) {
  if (event->type() == QEvent::FontChange) {
    keepWaterfall();
  } else if (event->type() == QEvent::PaletteChange) {
    renderScale();
  }
  QWidget::changeEvent(event);
}

void SpectrogramWidget::mouseMoveEvent(QMouseEvent *event) {
  pointer_ = event->position().toPoint();
  update();
}

void SpectrogramWidget::leaveEvent(QEvent *) {
  pointer_.reset();
  update();
}

QImage SpectrogramWidget::waterfall() const {
  return ring_.isEmpty() ? QImage() : picture(QRect(QPoint(), ring_));
}

int SpectrogramWidget::rowOf(double hz) const {
  if (!(hz >= 0.0) || hz >= topHz()) {
    return -1;
  }
  for (int row = 0; row < ring_.height(); ++row) {
    if (hz >= rowLowHz(row)) {
      return row;
    }
  }
  return -1;
}

QSize SpectrogramWidget::sizeHint() const { return {441, 577}; }

void SpectrogramWidget::resizeEvent(QResizeEvent *event) {
  keepWaterfall();
  QWidget::resizeEvent(event);
}

void SpectrogramWidget::paintEvent(QPaintEvent *event) {
  QPainter painter(this);
  const QRect area = waterfallArea();
  // New columns repaint the waterfall alone; the scales beside it are drawn once per size.
  if (event->rect().left() < area.left()) {
    painter.drawPixmap(0, 0, scale_);
  }
  drawWaterfall(painter, event->region());
  if (event->rect().bottom() > area.bottom()) {
    painter.drawPixmap(0, area.bottom() + 1, timeScale_);
  }
  if (pointer_) {
    drawCursorReadout(painter, area, *pointer_, readoutAt(*pointer_), palette());
  }
}

} // namespace bs
