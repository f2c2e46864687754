#include "dsp/level_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace bs {
namespace {

TEST(MeterPairs, AgreesWithTheMeanTakenPairByPair) {
  std::mt19937 generator(11);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  for (double coefficient : {1.0, 0.5, 100.0 / 441000.0, 1e-9}) {
    for (std::size_t count : {0u, 1u, 7u, 8u, 9u, 2048u, 2049u}) {
      std::vector<std::int16_t> samples(count);
      for (auto &s : samples) {
        s = static_cast<std::int16_t>(sample(generator));
      }
      std::array<double, 2> byPair{12345.0, 0.5};
      for (std::size_t p = 0; p + 1 < count; p += 2) {
        meterPair(byPair, coefficient, samples[p], samples[p + 1]);
      }
      std::array<double, 2> byRun{12345.0, 0.5};
      meterPairs(byRun, coefficient, samples);
      for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(byRun[c], byPair[c], 1e-12 * std::max(1.0, byPair[c]))
            << coefficient << " " << count;
      }
    }
  }
}

TEST(AveragingCoefficient, IsHundredOverTimeTimesRate) {
  EXPECT_DOUBLE_EQ(averagingCoefficient(10, 44100), 100.0 / 441000.0);
  EXPECT_DOUBLE_EQ(averagingCoefficient(1, 44100), 100.0 / 44100.0);
  // No overflow where the 32-bit product would wrap, and no division by zero.
  EXPECT_DOUBLE_EQ(averagingCoefficient(100000, 96000), 100.0 / 9600000000.0);
  EXPECT_DOUBLE_EQ(averagingCoefficient(0, 44100), 100.0 / 44100.0);
}

} // namespace
} // namespace bs
