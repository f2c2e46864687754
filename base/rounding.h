#pragma once

#include <cstdint>

namespace bs {

// The one rounding rule of the program: nearest whole number, halves to even.
double roundHalfEven(double value);

// Rounds with roundHalfEven and saturates into the width; NaN gives 0.
std::int16_t roundToInt16(double value);
std::int32_t roundToInt32(double value);

} // namespace bs
