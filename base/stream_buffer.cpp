#include "base/stream_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace bs {

std::int32_t byteCountAsInt32(const StreamBuffer &buffer) {
  constexpr auto largest = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(std::min(buffer.byteCount(), largest));
}

std::int32_t copyBufferSamples(const StreamBuffer &buffer, std::span<std::int16_t> destination,
                               std::int32_t bytes) {
  return static_cast<std::int32_t>(
      copyBytes(buffer.bytes(), std::as_writable_bytes(destination),
                static_cast<std::size_t>(std::max<std::int32_t>(bytes, 0))));
}

std::size_t copyBytes(std::span<const std::byte> source, std::span<std::byte> destination,
                      std::size_t bytes) {
  const std::size_t count = std::min({bytes, source.size(), destination.size()});
  if (count > 0) {
    std::memcpy(destination.data(), source.data(), count);
  }
  return count;
}

} // namespace bs
