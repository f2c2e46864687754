#include "core/level_meter.h"

#include <algorithm>
#include <cmath>

namespace bs {

double rmsThousands(double meanPower) { return std::sqrt(std::max(meanPower, 0.0)) / 1000.0; }

double levelDecibels(double rmsBoxValue) {
  if (!(rmsBoxValue > 0.0)) {
    return kSilenceDb;
  }
  return std::clamp(20.0 * std::log10(rmsBoxValue), kSilenceDb, kLoudestDb);
}

} // namespace bs
