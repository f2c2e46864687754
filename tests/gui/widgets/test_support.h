#pragma once

#include "base/rounding.h"
#include "base/stream_buffer.h"

#include <QColor>
#include <QImage>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace bs::testing {

// Interleaved stereo samples: a sine of the given peak on each side (0 for silence).
inline std::vector<std::int16_t> stereoSines(std::size_t frames, double rate, double leftHz,
                                             double leftPeak, double rightHz, double rightPeak) {
  std::vector<std::int16_t> samples(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    samples[2 * i] = roundToInt16(leftPeak * std::sin(2.0 * std::numbers::pi * leftHz * t));
    samples[2 * i + 1] = roundToInt16(rightPeak * std::sin(2.0 * std::numbers::pi * rightHz * t));
  }
  return samples;
}

inline StreamBuffer bufferOf(const std::vector<std::int16_t> &samples) {
  StreamBuffer buffer(samples.size() * 2);
  std::copy(samples.begin(), samples.end(), buffer.samples().begin());
  return buffer;
}

inline bool isReddish(QRgb pixel) {
  return qRed(pixel) > 180 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

} // namespace bs::testing
