#include "base/rounding.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace bs {

namespace {

template <typename Int> Int roundSaturating(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  const double rounded = roundHalfEven(value);
  if (rounded <= static_cast<double>(std::numeric_limits<Int>::min())) {
    return std::numeric_limits<Int>::min();
  }
  if (rounded >= static_cast<double>(std::numeric_limits<Int>::max())) {
    return std::numeric_limits<Int>::max();
  }
  return static_cast<Int>(rounded);
}

} // namespace

double roundHalfEven(double value) {
  // nearbyint follows the current rounding mode; the program never leaves the default,
  // but a library could, so the mode is pinned for the call.
  const int mode = std::fegetround();
  if (mode == FE_TONEAREST) {
    return std::nearbyint(value);
  }
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(value);
  std::fesetround(mode);
  return rounded;
}

std::int16_t roundToInt16(double value) { return roundSaturating<std::int16_t>(value); }

std::int32_t roundToInt32(double value) { return roundSaturating<std::int32_t>(value); }

} // namespace bs
