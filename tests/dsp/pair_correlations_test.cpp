/*
 * Checks the pairwise phase-transform correlation of sample blocks against a slow reference and
 * against cases whose answer is known. Seeded noise goes through one transform of the whole set of
 * channels and then a correlation of one pair, and the resulting axis of lags is compared with
 * plain DFT sums, with a known circular delay, or with zeros. The transform has to come first,
 * since the correlation takes its channels from the last set transformed. Both sides share one
 * layout of the axis, with the zero lag held twice in the middle.
 */
#include "dsp/pair_correlations.h"

#include "dsp/signal_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace bs {
namespace {

using Block = std::vector<std::int16_t>;

// Noise through a resonance, so that its spectrum falls well below the floor in places.
Block colouredNoise(std::size_t n, unsigned seed, int offset) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> normal(0.0, 1000.0);
  Block block(n);
  double a = 0.0, b = 0.0;
  for (auto &s : block) {
    const double next = normal(generator) + 1.6 * a - 0.8 * b;
    b = a;
    a = next;
    // The clamp comes before the cast, since converting a double outside the range of int16 is
    // undefined.
    s = static_cast<std::int16_t>(std::clamp(next / 4.0 + offset, -32768.0, 32767.0));
  }
  return block;
}

std::vector<double> correlated(PairCorrelations &dsp, const std::vector<Block> &blocks,
                               ChannelPair pair, std::size_t lagCount) {
  std::vector<std::span<const std::int16_t>> channels(blocks.begin(), blocks.end());
  dsp.transform(channels);
  std::vector<double> lags(lagCount);
  dsp.correlate(pair, lags);
  return lags;
}

// The method as the header gives it, by plain sums over the DFT: each channel less its mean
// weighted to unit magnitude above its floor, their product inverted over the weights' sum.
std::vector<double> directCoefficients(const Block &x, const Block &y, std::size_t lagCount) {
  const std::size_t n = x.size();
  const auto weighted = [n](const Block &block) {
    double mean = 0.0, energy = 0.0;
    for (const auto s : block) {
      mean += s;
    }
    mean /= static_cast<double>(n);
    for (const auto s : block) {
      energy += (s - mean) * (s - mean);
    }
    // By Parseval the energy equals the mean of the squared magnitude over the n bins, so the
    // floor is a fixed fraction of the average bin power, taken as an amplitude.
    const double floor = std::sqrt(kPhaseTransformFloor * energy);
    std::vector<std::complex<double>> spectrum(n);
    for (std::size_t f = 0; f < n; ++f) {
      for (std::size_t i = 0; i < n; ++i) {
        spectrum[f] += (block[i] - mean) *
                       std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(f * i % n) /
                                           static_cast<double>(n));
      }
      // Bins above the floor come out with magnitude 1, weaker ones with their ratio to it. The
      // block must vary, or this divides zero by zero.
      spectrum[f] /= std::max(std::abs(spectrum[f]), floor);
    }
    return spectrum;
  };
  const auto sx = weighted(x), sy = weighted(y);
  double weights = 0.0;
  for (std::size_t f = 0; f < n; ++f) {
    weights += std::abs(sx[f]) * std::abs(sy[f]);
  }
  const auto at = [&](std::ptrdiff_t k) {
    std::complex<double> sum;
    for (std::size_t f = 0; f < n; ++f) {
      const auto whole = static_cast<std::ptrdiff_t>(n);
      // The remainder of a negative number is negative in C++, hence the second wrap: f = 3, k =
      // -2, n = 256 gives -6, then 250.
      const auto turns =
          static_cast<double>((static_cast<std::ptrdiff_t>(f) * k % whole + whole) % whole);
      // With the first channel conjugated, a second one that lags by d samples peaks at k = +d.
      sum += std::conj(sx[f]) * sy[f] *
             std::polar(1.0, 2.0 * std::numbers::pi * turns / static_cast<double>(n));
    }
    return sum.real() / weights;
  };
  // For 16 lags m is 8: elements 8 to 15 hold lags 0 to 7, and 7 down to 0 hold 0 to -7. An odd
  // count, such as the 127 for 255 samples, leaves the last element zero.
  const std::size_t m = lagCount / 2;
  std::vector<double> lags(lagCount);
  for (std::size_t k = 0; k < m; ++k) {
    lags[m + k] = at(static_cast<std::ptrdiff_t>(k));
    lags[m - 1 - k] = at(-static_cast<std::ptrdiff_t>(k));
  }
  return lags;
}

TEST(PairCorrelations, GivesThePhaseTransformOfEachPairAsThePlainSumsDo) {
  // Odd lengths have no bin at half the rate; short axes are read off the same inverse.
  for (const std::size_t n : {256u, 255u, 96u}) {
    for (const std::size_t lagCount : {n / 2, std::size_t{16}}) {
      SCOPED_TRACE(testing::Message() << n << " samples, " << lagCount << " lags");
      const std::vector<Block> blocks{colouredNoise(n, 1, 0), colouredNoise(n, 2, -700),
                                      colouredNoise(n, 3, 12000)};
      PairCorrelations dsp(FftPlanning::Estimate);
      for (const ChannelPair &pair : {ChannelPair{0, 1}, ChannelPair{2, 0}, ChannelPair{1, 2}}) {
        const auto lags = correlated(dsp, blocks, pair, lagCount);
        const auto expected = directCoefficients(blocks[pair.first], blocks[pair.second], lagCount);
        for (std::size_t e = 0; e < lagCount; ++e) {
          EXPECT_NEAR(lags[e], expected[e], 1e-9) << "element " << e;
        }
      }
    }
  }
}

TEST(PairCorrelations, ABlockAndItsCircularDelayGiveOneAtTheDelay) {
  const std::size_t n = 4096, m = n / 4;
  const Block x = colouredNoise(n, 7, 500);
  for (const int delay : {0, 37, -200}) {
    SCOPED_TRACE(delay);
    const int whole = static_cast<int>(n);
    const auto shift = static_cast<std::size_t>((delay % whole + whole) % whole);
    Block y(n);
    for (std::size_t i = 0; i < n; ++i) {
      // Adding n before subtracting keeps the unsigned index from wrapping below zero; a delay of
      // -200 is a shift of 3896.
      y[i] = x[(i + n - shift) % n];
    }
    PairCorrelations dsp(FftPlanning::Estimate);
    const auto lags = correlated(dsp, {x, y}, {0, 1}, 2 * m);
    // y lags x by `delay`: element m + delay, or m - 1 + delay when x lags.
    const std::size_t at =
        delay >= 0 ? m + static_cast<std::size_t>(delay) : m - 1 - static_cast<std::size_t>(-delay);
    EXPECT_NEAR(lags[at], 1.0, 1e-12);
    // max_element returns the first of equal maxima, so at delay 0 it finds m - 1, not m.
    EXPECT_EQ(std::max_element(lags.begin(), lags.end()) - lags.begin(),
              static_cast<std::ptrdiff_t>(delay == 0 ? m - 1 : at));
    // A channel with itself: 1 at the zero lag, which the axis holds twice.
    const auto self = correlated(dsp, {x, y}, {1, 1}, 2 * m);
    EXPECT_NEAR(self[m - 1], 1.0, 1e-12);
    EXPECT_NEAR(self[m], 1.0, 1e-12);
  }
}

TEST(PairCorrelations, AChannelWithoutVariationCorrelatesWithNothingAndLeavesTheRestAlone) {
  const std::size_t n = 2048;
  const Block x = colouredNoise(n, 11, 0), y = colouredNoise(n, 12, 0);
  PairCorrelations alone(FftPlanning::Estimate), withSilence(FftPlanning::Estimate);
  const auto pairOnly = correlated(alone, {x, y}, {0, 1}, n / 2);
  for (const Block &still : {Block(n, 0), Block(n, -1234)}) {
    const std::vector<Block> blocks{still, x, y};
    // Compared exactly: a still channel ahead of the pair may not change even its rounding.
    EXPECT_EQ(correlated(withSilence, blocks, {1, 2}, n / 2), pairOnly);
    for (const ChannelPair &pair : {ChannelPair{0, 1}, ChannelPair{2, 0}}) {
      const auto lags = correlated(withSilence, blocks, pair, n / 2);
      // Comparing with zero also fails on a NaN, which normalising by zero weights would give.
      EXPECT_TRUE(std::all_of(lags.begin(), lags.end(), [](double v) { return v == 0.0; }));
    }
  }
  // A channel the last block did not have is none.
  const auto beyond = correlated(withSilence, {x, y}, {0, 2}, n / 2);
  // The object last held three channels, with y at index 2, so a spectrum left from then would
  // show here.
  EXPECT_TRUE(std::all_of(beyond.begin(), beyond.end(), [](double v) { return v == 0.0; }));
}

} // namespace
} // namespace bs
