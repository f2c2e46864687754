#include "gui/widgets/repaint_throttle.h"

#include <utility>

namespace bs {

RepaintThrottle::RepaintThrottle(QObject *owner, int intervalMs, std::function<void()> repaint)
    : intervalMs_(intervalMs), repaint_(std::move(repaint)) {
  pending_.setSingleShot(true);
  QObject::connect(&pending_, &QTimer::timeout, owner, [this] { fire(); });
}

void RepaintThrottle::request() {
  if (pending_.isActive()) {
    return;
  }
  const qint64 elapsed = sinceLast_.isValid() ? sinceLast_.elapsed() : intervalMs_;
  if (elapsed >= intervalMs_) {
    fire();
  } else {
    pending_.start(static_cast<int>(intervalMs_ - elapsed));
  }
}

void RepaintThrottle::fire() {
  sinceLast_.start();
  repaint_();
}

} // namespace bs
