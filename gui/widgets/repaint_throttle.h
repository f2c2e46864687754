#pragma once

#include <QObject>

#include <functional>

namespace bs {

// The displays' frames, one clock for the whole window. A display that changed asks for a
// repaint; at each frame every display that asked repaints, one after the other, so that
// the window paints and flushes once a frame however many buffers came in since the last.
// Frames are a whole number of the screen's refreshes apart and never closer than
// kShortestFrameMs; while nothing asks, the clock stands still.
namespace displayFrames {

inline constexpr int kShortestFrameMs = 40;

// The time between frames on a screen refreshing `refreshHz` times a second (60 where the
// screen does not say).
int frameIntervalMs(double refreshHz);
// ... on the primary screen.
int frameIntervalMs();
// Carries out every repaint asked for now rather than at the frame: a picture is about to
// be taken of the displays.
void flush();

} // namespace displayFrames

class FrameClock;

// A display's place in the frames: request() asks for `repaint` at the next frame that
// comes at least intervalMs after the last repaint; any number of requests before then are
// one. The last request is never lost. The throttle lives as a member of the display that
// owns it, and goes with it.
class RepaintThrottle {
public:
  RepaintThrottle(QObject *owner, int intervalMs, std::function<void()> repaint);
  ~RepaintThrottle();
  RepaintThrottle(const RepaintThrottle &) = delete;
  RepaintThrottle &operator=(const RepaintThrottle &) = delete;

  void request();
  // Takes back a request: what it asked for has been done another way.
  void cancel();
  bool pending() const { return pending_; }

private:
  friend class FrameClock;
  // Runs the repaint now, at a frame `nowMs` into the clock's time.
  void run(qint64 nowMs);

  int intervalMs_;
  std::function<void()> repaint_;
  bool pending_ = false;
  // When the repaint last ran, on the frame clock's time; none yet at first.
  qint64 lastRunMs_ = -1;
};

} // namespace bs
