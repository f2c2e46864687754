#include "base/stream_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

namespace bs {
namespace {

TEST(BufferRoutines, ByteCountAndCopyReportTheBytesOfTheBuffer) {
  for (std::size_t n : {0u, 1u, 2u, 3u, 4096u, 4097u}) {
    StreamBuffer buffer(n);
    for (std::size_t i = 0; i < n; ++i) {
      buffer.bytes()[i] = static_cast<std::byte>(i * 7);
    }
    EXPECT_EQ(byteCountAsInt32(buffer), static_cast<std::int32_t>(n));
    std::vector<std::int16_t> copy(n / 2 + 1, -1);
    const std::int32_t copied = copyBufferSamples(buffer, copy, static_cast<std::int32_t>(n));
    EXPECT_EQ(copied, static_cast<std::int32_t>(n)) << n;
    if (n > 0) {
      EXPECT_EQ(std::memcmp(copy.data(), buffer.bytes().data(), n), 0);
    }
  }
}

TEST(BufferRoutines, CopyNeverWritesPastTheDestinationOrReadsPastTheBuffer) {
  StreamBuffer buffer(10);
  std::vector<std::int16_t> small(2, 0);
  EXPECT_EQ(copyBufferSamples(buffer, small, 10), 4);
  std::vector<std::int16_t> large(100, 0);
  EXPECT_EQ(copyBufferSamples(buffer, large, 1000), 10);
  EXPECT_EQ(copyBufferSamples(buffer, large, -5), 0);
}

TEST(BufferRoutines, SamplesAreLittleEndianLeftFirst) {
  StreamBuffer buffer(5);
  const unsigned char raw[] = {0x34, 0x12, 0xff, 0xff, 0x99};
  std::memcpy(buffer.bytes().data(), raw, 5);
  ASSERT_EQ(buffer.samples().size(), 2u);
  EXPECT_EQ(buffer.samples()[0], 0x1234);
  EXPECT_EQ(buffer.samples()[1], -1);
}

} // namespace
} // namespace bs
