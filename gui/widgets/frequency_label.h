#pragma once

#include <QString>

namespace bs {

// A frequency as an axis shows it: "250", "1k", "12.5k".
inline QString frequencyLabel(double hz) {
  return hz >= 1000.0 ? QStringLiteral("%1k").arg(hz / 1000.0) : QString::number(hz);
}

} // namespace bs
