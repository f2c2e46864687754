#include "gui/widgets/repaint_throttle.h"

#include "base/rounding.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace bs {

namespace displayFrames {

int frameIntervalMs(double refreshHz) {
  constexpr double kUnknownRefreshHz = 60.0;
  const double period = 1000.0 / (refreshHz >= 1.0 ? refreshHz : kUnknownRefreshHz);
  const double refreshes = std::max(1.0, std::ceil(kShortestFrameMs / period - 1e-9));
  return std::max(1, roundToInt32(refreshes * period));
}

int frameIntervalMs() {
  const QScreen *screen = QGuiApplication::primaryScreen();
  return frameIntervalMs(screen != nullptr ? screen->refreshRate() : 0.0);
}

} // namespace displayFrames

// The one clock of the frames. It lives as long as the application and is made when the
// first display asks.
class FrameClock final : public QObject {
public:
  static FrameClock &instance() {
    if (clock_ == nullptr) {
      clock_ = new FrameClock(QCoreApplication::instance());
    }
    return *clock_;
  }
  static FrameClock *existing() { return clock_; }

  void ask(RepaintThrottle *display) {
    waiting_.push_back(display);
    schedule();
  }

  void forget(RepaintThrottle *display) {
    std::erase(waiting_, display);
    std::replace(running_.begin(), running_.end(), display,
                 static_cast<RepaintThrottle *>(nullptr));
  }

  void runFrame(bool everyRequest) {
    if (inFrame_) {
      return;
    }
    inFrame_ = true;
    const qint64 now = elapsed_.elapsed();
    lastFrameMs_ = now;
    running_.swap(waiting_);
    // A repaint may ask again (for the next frame) or take a display away.
    for (std::size_t i = 0; i < running_.size(); ++i) {
      RepaintThrottle *display = std::exchange(running_[i], nullptr);
      if (display == nullptr) {
        continue;
      }
      if (everyRequest || isDue(*display, now)) {
        display->run(now);
      } else {
        waiting_.push_back(display);
      }
    }
    running_.clear();
    inFrame_ = false;
    if (!waiting_.empty()) {
      schedule();
    }
  }

private:
  explicit FrameClock(QObject *parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { runFrame(false); });
    elapsed_.start();
  }

  void schedule() {
    if (timer_.isActive() || inFrame_) {
      return;
    }
    intervalMs_ = displayFrames::frameIntervalMs();
    const qint64 sinceLast = lastFrameMs_ < 0 ? intervalMs_ : elapsed_.elapsed() - lastFrameMs_;
    timer_.start(static_cast<int>(std::clamp<qint64>(intervalMs_ - sinceLast, 0, intervalMs_)));
  }

  // A display that repaints less often than every frame waits for the frame nearest to its
  // time.
  bool isDue(const RepaintThrottle &display, qint64 now) const {
    return display.lastRunMs_ < 0 ||
           now - display.lastRunMs_ >= display.intervalMs_ - intervalMs_ / 2;
  }

  static inline QPointer<FrameClock> clock_;
  QTimer timer_;
  QElapsedTimer elapsed_;
  qint64 lastFrameMs_ = -1;
  int intervalMs_ = displayFrames::kShortestFrameMs;
  bool inFrame_ = false;
  std::vector<RepaintThrottle *> waiting_;
  std::vector<RepaintThrottle *> running_;
};

namespace displayFrames {

void flush() {
  if (FrameClock *clock = FrameClock::existing()) {
    clock->runFrame(true);
  }
}

} // namespace displayFrames

RepaintThrottle::RepaintThrottle(QObject * /*owner*/, int intervalMs, std::function<void()> repaint)
    : intervalMs_(intervalMs), repaint_(std::move(repaint)) {}

RepaintThrottle::~RepaintThrottle() { cancel(); }

void RepaintThrottle::request() {
  if (pending_) {
    return;
  }
  pending_ = true;
  FrameClock::instance().ask(this);
}

void RepaintThrottle::cancel() {
  if (!pending_) {
    return;
  }
  pending_ = false;
  if (FrameClock *clock = FrameClock::existing()) {
    clock->forget(this);
  }
}

void RepaintThrottle::run(qint64 nowMs) {
  pending_ = false;
  lastRunMs_ = nowMs;
  repaint_();
}

} // namespace bs
