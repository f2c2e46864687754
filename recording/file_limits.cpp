#include "recording/file_limits.h"

#include "base/rounding.h"

namespace bs {

WaveFormat recordedFormat(const CaptureDevice &device) {
  WaveFormat format = device.waveFormat();
  format.sampleRate = device.sampleRate();
  return format;
}

double bytesPerSecond(const WaveFormat &format) {
  return static_cast<double>(format.sampleRate) * format.bytesPerFrame();
}

std::optional<std::int32_t> fileSizeKb(std::int32_t seconds, const WaveFormat &format) {
  const double rate = bytesPerSecond(format);
  if (!(rate > 0.0)) {
    return std::nullopt;
  }
  return roundToInt32(seconds * rate / 1000.0);
}

std::optional<std::int32_t> fileLengthSec(std::int32_t kilobytes, const WaveFormat &format) {
  const double rate = bytesPerSecond(format);
  if (!(rate > 0.0)) {
    return std::nullopt;
  }
  return roundToInt32(kilobytes * 1000.0 / rate);
}

std::int32_t kilobytes(std::int64_t bytes) {
  return roundToInt32(static_cast<double>(bytes) / 1000.0);
}

} // namespace bs
