#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bs {

static_assert(std::endian::native == std::endian::little,
              "stream buffers hold little-endian PCM and are read in place");

// One buffer of the audio stream: signed 16-bit little-endian PCM, channels interleaved,
// left sample first. Its byte count may be anything, odd counts included; readers take
// whole samples and whole left/right pairs.
class StreamBuffer {
public:
  StreamBuffer() = default;
  explicit StreamBuffer(std::size_t byteCount) : bytes_(byteCount) {}

  std::size_t byteCount() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  // Keeps the storage, so a buffer reused at the same size never allocates.
  void resize(std::size_t byteCount) { bytes_.resize(byteCount); }

  std::span<std::byte> bytes() { return bytes_; }
  std::span<const std::byte> bytes() const { return bytes_; }

  // The whole samples of the buffer; a trailing odd byte is not part of any sample.
  std::span<std::int16_t> samples() {
    return {reinterpret_cast<std::int16_t *>(bytes_.data()), bytes_.size() / 2};
  }
  std::span<const std::int16_t> samples() const {
    return {reinterpret_cast<const std::int16_t *>(bytes_.data()), bytes_.size() / 2};
  }

private:
  std::vector<std::byte> bytes_;
};

// The number of data bytes in the buffer; a buffer too large for a 32-bit count reads as the
// largest one.
std::int32_t byteCountAsInt32(const StreamBuffer &buffer);

// Copies at most `bytes` bytes of the buffer's data into the samples of `destination`, never
// more than the destination holds, and returns the number of bytes copied.
std::int32_t copyBufferSamples(const StreamBuffer &buffer, std::span<std::int16_t> destination,
                               std::int32_t bytes);

// Copies at most `bytes` bytes from `source` to `destination`, never more than either holds,
// and returns the number of bytes copied.
std::size_t copyBytes(std::span<const std::byte> source, std::span<std::byte> destination,
                      std::size_t bytes);

} // namespace bs
