#pragma once

#include <cstdint>

namespace bs {

// The format of a captured or recorded stream: always 16-bit PCM.
struct WaveFormat {
  std::int32_t sampleRate = 44100;
  std::int16_t channels = 2;
  std::int16_t bitsPerSample = 16;

  std::int32_t bytesPerFrame() const { return channels * bitsPerSample / 8; }
  friend bool operator==(const WaveFormat &, const WaveFormat &) = default;
};

// Channel modes and channel choices shared by the spectrogram and the level meters.
enum class ChannelMode : int { Mono = 0, Stereo = 1 };
enum class ChannelChoice : int { Both = 0, Left = 1, Right = 2 };

} // namespace bs
