#include "kits/dsp/fftw_signal_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace bs {
namespace {

std::vector<std::int16_t> noise(std::size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> normal(0.0, 3000.0);
  std::vector<std::int16_t> block(n);
  for (auto &s : block) {
    s = static_cast<std::int16_t>(std::clamp(normal(generator), -32768.0, 32767.0));
  }
  return block;
}

// Magnitudes at lags 0 .. n/4 - 1 of the correlation of x and y.
std::vector<double> lagMagnitudes(SignalProcessor &dsp, const std::vector<std::int16_t> &x,
                                  const std::vector<std::int16_t> &y) {
  const std::size_t n = x.size();
  std::vector<double> re(n / 2 + 1), im(n / 2 + 1), a(n), b(n);
  dsp.crossSpectrum(x, y, re, im);
  dsp.inverseTransform(re, im, a, b);
  std::vector<double> magnitudes(n / 4);
  for (std::size_t k = 0; k < n / 4; ++k) {
    magnitudes[k] = std::hypot(a[k], b[k]);
  }
  return magnitudes;
}

std::size_t peakLag(const std::vector<double> &magnitudes) {
  return static_cast<std::size_t>(std::max_element(magnitudes.begin(), magnitudes.end()) -
                                  magnitudes.begin());
}

TEST(SignalProcessor, IdenticalBlocksPeakAtLagZeroAtTheirMeanSquare) {
  FftwSignalProcessor dsp;
  const auto block = noise(16384, 1);
  const auto magnitudes = lagMagnitudes(dsp, block, block);
  EXPECT_EQ(peakLag(magnitudes), 0u);
  double meanSquare = 0;
  for (auto s : block) {
    meanSquare += static_cast<double>(s) * s / 16384.0;
  }
  EXPECT_NEAR(magnitudes[0], meanSquare, meanSquare * 1e-9);
}

TEST(SignalProcessor, ADelayedBlockPeaksAtItsDelayInOneOrder) {
  FftwSignalProcessor dsp;
  for (std::size_t n : {256u, 4096u, 16384u}) {
    for (std::size_t d : {std::size_t{1}, std::size_t{10}, n / 4 - 1}) {
      const auto x = noise(n + d, static_cast<unsigned>(n + d));
      const std::vector<std::int16_t> leading(x.begin() + static_cast<std::ptrdiff_t>(d), x.end());
      const std::vector<std::int16_t> lagging(x.begin(), x.end() - static_cast<std::ptrdiff_t>(d));
      // lagging[i] = leading[i - d]: the second block lags the first by d.
      const auto forward = lagMagnitudes(dsp, leading, lagging);
      const auto backward = lagMagnitudes(dsp, lagging, leading);
      EXPECT_EQ(peakLag(forward), d) << n << " " << d;
      EXPECT_GT(forward[d], 2.0 * *std::max_element(backward.begin(), backward.end()));
    }
  }
}

TEST(SignalProcessor, ReusedSpectraGiveTheSameResultsBitForBit) {
  const auto left = noise(4096, 7);
  const auto right = noise(4096, 8);
  FftwSignalProcessor reusing;
  lagMagnitudes(reusing, left, right);
  const auto reused = lagMagnitudes(reusing, right, left);
  FftwSignalProcessor fresh;
  EXPECT_EQ(reused, lagMagnitudes(fresh, right, left));
  // A changed block is transformed anew, not taken from the kept spectra.
  auto changed = left;
  changed[100] = static_cast<std::int16_t>(changed[100] + 1);
  FftwSignalProcessor other;
  EXPECT_EQ(lagMagnitudes(reusing, changed, right), lagMagnitudes(other, changed, right));
}

TEST(SignalProcessor, AKeptInverseIsNotUsedForASpectrumTheCallerChanged) {
  const auto left = noise(1024, 9);
  const auto right = noise(1024, 10);
  std::vector<double> re(513), im(513), a(1024), b(1024), expected(1024), unused(1024);
  FftwSignalProcessor dsp;
  dsp.crossSpectrum(left, right, re, im);
  dsp.inverseTransform(re, im, a, b);
  dsp.crossSpectrum(right, left, re, im);
  re[3] += 1.0;
  dsp.inverseTransform(re, im, a, b);
  FftwSignalProcessor fresh;
  fresh.inverseTransform(re, im, expected, unused);
  EXPECT_EQ(a, expected);
}

TEST(SignalProcessor, AllZeroBlocksGiveZeroEverywhere) {
  FftwSignalProcessor dsp;
  const std::vector<std::int16_t> zeros(1024, 0);
  for (double m : lagMagnitudes(dsp, zeros, zeros)) {
    EXPECT_EQ(m, 0.0);
  }
}

} // namespace
} // namespace bs
