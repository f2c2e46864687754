#pragma once

#include "base/capture_device.h"
#include "base/wave_format.h"

#include <cstdint>
#include <optional>

namespace bs {

// The most the limit boxes hold: the file length in seconds, and the sizes in kilobytes (the
// limit and the count written).
inline constexpr std::int32_t kMaxFileLengthSec = 100000;
inline constexpr std::int32_t kMaxFileSizeKb = 1000000;

// The format a recording from `device` takes: the rate put into the device counts, even
// before capture starts with it.
WaveFormat recordedFormat(const CaptureDevice &device);

// Bytes one second of a recorded file takes: rate x channels x bytes per sample.
double bytesPerSecond(const WaveFormat &format);

// The size in kilobytes (1000 bytes) of a file that plays `seconds`, rounded halves to even.
// Nothing when the format holds no sound.
std::optional<std::int32_t> fileSizeKb(std::int32_t seconds, const WaveFormat &format);

// The whole seconds that a file of `kilobytes` plays, rounded halves to even. Nothing when
// the format holds no sound.
std::optional<std::int32_t> fileLengthSec(std::int32_t kilobytes, const WaveFormat &format);

// Bytes shown as kilobytes, rounded halves to even.
std::int32_t kilobytes(std::int64_t bytes);

} // namespace bs
