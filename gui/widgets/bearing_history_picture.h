#pragma once

#include "analysis/bearing_history.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <memory>

class QPainter;
class QPalette;
class QRect;

namespace bs {

// What a picture of the history shows: a stretch of the history's clock, the newest time at
// the top, and how its time axis reads.
struct HistoryFrame {
  QString title;
  double fromS = 0.0;
  double toS = 60.0;
  // Live, times are counted back from the top ("before now"); for a file, from its start.
  enum class TimeAxis { BeforeNewest, FromStart } timeAxis = TimeAxis::BeforeNewest;
};

class DetectionStamps;

// What a display keeps of its picture from one drawing to the next, where it costs most to
// draw: the stamps of the detections' marks, per palette, and the key's colours, a line per
// row, per size.
class HistoryPictureCache {
public:
  HistoryPictureCache();
  ~HistoryPictureCache();
  HistoryPictureCache(const HistoryPictureCache &) = delete;
  HistoryPictureCache &operator=(const HistoryPictureCache &) = delete;

  DetectionStamps &stampsFor(const QColor &rim, qreal ratio);
  // Drawn again whenever it is not of the size the key needs.
  QImage &keyColours() { return keyColours_; }

private:
  QImage keyColours_;
  std::unique_ptr<DetectionStamps> stamps_;
  QColor stampsRim_;
  qreal stampsRatio_ = 0.0;
};

// Draws the bearing-time picture into `area`: bearing -90 to 90 degrees across, time down,
// one mark per run in the frame (detections coloured by their peak, with a bar of plus and
// minus the standard deviation of their bearing where it is wider than the mark; the rest
// faint), the axes with their units, a colour key and the title. Every colour but the peaks'
// comes from `palette`, so the picture follows a dark desktop as well as a light one. A
// display that draws again and again keeps what stays in `cache`.
void paintBearingHistory(QPainter &painter, const QRect &area, const QPalette &palette,
                         const BearingHistory &history, const HistoryFrame &frame,
                         HistoryPictureCache *cache = nullptr);

// The colour of a detection with `peak` thousandths: blue at 0 through green and yellow to
// red at 1000 and above, bright enough on a light ground and a dark one.
QColor peakColour(double peak);

} // namespace bs
