#include "base/rounding.h"
#include "dsp/spectrogram_columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace bs {
namespace {

constexpr double kFullScale = 32767.0;

// Interleaved stereo frames with a sine on each side that completes `leftCycles` and
// `rightCycles` per `period` frames, so that it falls on one bin of a transform that long.
std::vector<std::int16_t> stereoCycles(std::size_t frames, std::size_t period,
                                       std::size_t leftCycles, double leftAmplitude,
                                       std::size_t rightCycles, double rightAmplitude) {
  std::vector<std::int16_t> samples(2 * frames);
  for (std::size_t f = 0; f < frames; ++f) {
    const double phase =
        2.0 * std::numbers::pi * static_cast<double>(f) / static_cast<double>(period);
    samples[2 * f] =
        roundToInt16(leftAmplitude * std::sin(static_cast<double>(leftCycles) * phase));
    samples[2 * f + 1] =
        roundToInt16(rightAmplitude * std::sin(static_cast<double>(rightCycles) * phase));
  }
  return samples;
}

// The levels of every column `columns` completes from `samples`.
std::vector<std::vector<double>> columnsOf(SpectrogramColumns &columns,
                                           std::span<const std::int16_t> samples) {
  std::vector<std::vector<double>> seen;
  const std::size_t count = columns.feed(samples, [&](std::span<const double> binDb) {
    seen.emplace_back(binDb.begin(), binDb.end());
  });
  EXPECT_EQ(count, seen.size());
  return seen;
}

TEST(SpectrogramColumns, AFullScaleToneReadsZeroDbInItsOwnBinAtEveryLength) {
  struct Case {
    std::int32_t fftLength;
    std::size_t bin;
  };
  for (const Case c : {Case{64, 5}, Case{256, 10}, Case{1024, 93}}) {
    SpectrogramColumns columns(c.fftLength);
    const auto length = static_cast<std::size_t>(c.fftLength);
    // Three whole columns and half of a fourth, which waits for the rest.
    const auto samples = stereoCycles(length * 7 / 2, length, c.bin, kFullScale, c.bin, kFullScale);
    const auto seen = columnsOf(columns, samples);
    ASSERT_EQ(seen.size(), 3u) << c.fftLength;
    for (const auto &binDb : seen) {
      ASSERT_EQ(binDb.size(), length / 2 + 1);
      EXPECT_EQ(std::max_element(binDb.begin(), binDb.end()) - binDb.begin(),
                static_cast<std::ptrdiff_t>(c.bin))
          << c.fftLength;
      EXPECT_NEAR(binDb[c.bin], 0.0, 0.01) << c.fftLength;
      // The Hann window spreads a tone on a bin over its two neighbours only.
      EXPECT_NEAR(binDb[c.bin + 1], 20.0 * std::log10(0.5), 0.01) << c.fftLength;
      EXPECT_LT(binDb[c.bin + 3], -90.0) << c.fftLength;
    }
  }
}

TEST(SpectrogramColumns, SilenceReadsTheFloorInEveryBin) {
  SpectrogramColumns columns(128);
  const std::vector<std::int16_t> silence(2 * 128 * 2, 0);
  const auto seen = columnsOf(columns, silence);
  ASSERT_EQ(seen.size(), 2u);
  for (const auto &binDb : seen) {
    for (double db : binDb) {
      EXPECT_EQ(db, SpectrogramColumns::kFloorDb);
    }
  }
}

TEST(SpectrogramColumns, ReadsTheChosenSideOrTheMeanOfBoth) {
  constexpr std::size_t kLeftBin = 8;
  constexpr std::size_t kRightBin = 20;
  const double halfDb = 20.0 * std::log10(0.5);
  struct Case {
    PairSide side;
    bool leftShows;
    bool rightShows;
    double shownDb;
  };
  const Case cases[] = {{PairSide::Left, true, false, 0.0},
                        {PairSide::Right, false, true, 0.0},
                        {PairSide::Both, true, true, halfDb}};
  const auto samples = stereoCycles(256, 256, kLeftBin, kFullScale, kRightBin, kFullScale);
  for (const Case &c : cases) {
    SpectrogramColumns columns(256);
    columns.setSide(c.side);
    const auto seen = columnsOf(columns, samples);
    ASSERT_EQ(seen.size(), 1u);
    const auto expectAt = [&](std::size_t bin, bool shows) {
      if (shows) {
        EXPECT_NEAR(seen[0][bin], c.shownDb, 0.01) << static_cast<int>(c.side) << " bin " << bin;
      } else {
        EXPECT_LT(seen[0][bin], -90.0) << static_cast<int>(c.side) << " bin " << bin;
      }
    };
    expectAt(kLeftBin, c.leftShows);
    expectAt(kRightBin, c.rightShows);
  }
}

} // namespace
} // namespace bs
