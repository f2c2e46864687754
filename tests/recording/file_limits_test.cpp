#include "recording/file_limits.h"

#include <gtest/gtest.h>

#include <limits>

namespace bs {
namespace {

TEST(FileLimits, OneSecondTakesRateTimesFourBytes) {
  const WaveFormat cd{44100, 2, 16};
  const WaveFormat half{22050, 2, 16};
  struct Case {
    WaveFormat format;
    std::int32_t seconds;
    std::int32_t kilobytes;
  };
  for (const Case &c : {Case{cd, 120, 21168}, Case{cd, 60, 10584}, Case{cd, 57, 10055},
                        Case{cd, 0, 0}, Case{half, 120, 10584}}) {
    EXPECT_EQ(fileSizeKb(c.seconds, c.format), c.kilobytes) << c.seconds;
  }
  struct Back {
    WaveFormat format;
    std::int32_t kilobytes;
    std::int32_t seconds;
  };
  // 10000 kB is 56.69 s; 10055 kB is 57.001 s.
  for (const Back &c : {Back{cd, 10000, 57}, Back{cd, 10055, 57}, Back{cd, 21168, 120},
                        Back{half, 10584, 120}, Back{cd, 1000000, 5669}}) {
    EXPECT_EQ(fileLengthSec(c.kilobytes, c.format), c.seconds) << c.kilobytes;
  }
}

TEST(FileLimits, ARateOfZeroConvertsNothing) {
  const WaveFormat silent{0, 2, 16};
  EXPECT_EQ(fileSizeKb(120, silent), std::nullopt);
  EXPECT_EQ(fileLengthSec(10000, silent), std::nullopt);
}

TEST(FileLimits, KilobytesAreTheExactByteCountRoundedHalvesToEven) {
  struct Case {
    std::int64_t bytes;
    std::int32_t kilobytes;
  };
  for (const Case &c :
       {Case{0, 0}, Case{499, 0}, Case{500, 0}, Case{1500, 2}, Case{2500, 2}, Case{2501, 3},
        Case{4096, 4}, Case{10 * 4096, 41}, Case{1000LL * 4096, 4096},
        Case{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int32_t>::max()}}) {
    EXPECT_EQ(kilobytes(c.bytes), c.kilobytes) << c.bytes;
  }
}

} // namespace
} // namespace bs
