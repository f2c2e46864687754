#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace bs {

// Turns any number of repaint requests into at most one repaint per interval. The last
// request is never lost: one that comes too early is carried out when the interval ends.
class RepaintThrottle {
public:
  RepaintThrottle(QObject *owner, int intervalMs, std::function<void()> repaint);

  void request();

private:
  void fire();

  int intervalMs_;
  std::function<void()> repaint_;
  QElapsedTimer sinceLast_;
  QTimer pending_;
};

} // namespace bs
