#pragma once

#include <QString>

namespace bs {

// A frequency as an axis shows it: "250", "1k", "12.5k".
inline QString frequencyLabel(double hz) {
  return hz >= 1000.0 ? QStringLiteral("%1k").arg(hz / 1000.0) : QString::number(hz);
}

// A frequency as a readout shows it, with its unit: "86 Hz", "1.38 kHz", "12.3 kHz".
inline QString frequencyText(double hz) {
  return hz >= 1000.0 ? QStringLiteral("%1 kHz").arg(hz / 1000.0, 0, 'g', 3)
                      : QStringLiteral("%1 Hz").arg(hz, 0, 'f', 0);
}

} // namespace bs
