#include "dsp/fftw_signal_processor.h"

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

// Both ways at once: two forward transforms and one inverse, read forwards and mirrored, must
// give what a crossSpectrum and an inverseTransform give each way, to the last bit; this
// includes a real cross spectrum (identical blocks), which is its own conjugate.
TEST(SignalProcessor, BothWaysAtOnceMatchTheTwoPassesBitForBit) {
  for (std::size_t n : {256u, 4096u, 16384u}) {
    const auto left = noise(n, static_cast<unsigned>(n));
    const auto right = noise(n, static_cast<unsigned>(n + 1));
    for (const auto *other : {&right, &left}) {
      for (const auto weighting : {CrossWeighting::Plain, CrossWeighting::PhaseTransform}) {
        SCOPED_TRACE(testing::Message() << n << " " << static_cast<int>(weighting));
        FftwSignalProcessor dsp(FftPlanning::Estimate);
        std::vector<double> together(n / 2), apart(n / 2);
        dsp.correlateBothWays(left, *other, together, weighting);
        dsp.SignalProcessor::correlateBothWays(left, *other, apart, weighting);
        EXPECT_EQ(together, apart);
      }
    }
  }
}

// Both weightings give correlation coefficients: 1 where the blocks match exactly, as much
// as they match elsewhere, and 0 for a block without energy, never a division by nothing.
TEST(SignalProcessor, CoefficientsRunFromNothingToOne) {
  const std::size_t n = 4096;
  const auto x = noise(n, 21);
  // y is x delayed circularly by 7: both weightings see a pure delay.
  std::vector<std::int16_t> delayed(n), halved(n);
  for (std::size_t i = 0; i < n; ++i) {
    delayed[(i + 7) % n] = x[i];
    halved[i] = static_cast<std::int16_t>(x[i] / 2);
  }
  const std::vector<std::int16_t> silence(n, 0);
  struct Case {
    const std::vector<std::int16_t> *y;
    CrossWeighting weighting;
    std::size_t lagElement; // on the axis of 2 * 1024 elements
    double value;
  };
  FftwSignalProcessor dsp(FftPlanning::Estimate);
  for (const Case c : {Case{&x, CrossWeighting::Plain, 1023, 1.0},
                       Case{&x, CrossWeighting::PhaseTransform, 1023, 1.0},
                       Case{&halved, CrossWeighting::Plain, 1023, 0.999999},
                       Case{&delayed, CrossWeighting::Plain, 1024 + 7, 1.0},
                       Case{&delayed, CrossWeighting::PhaseTransform, 1024 + 7, 1.0},
                       Case{&silence, CrossWeighting::Plain, 1023, 0.0},
                       Case{&silence, CrossWeighting::PhaseTransform, 1023, 0.0}}) {
    SCOPED_TRACE(testing::Message() << c.lagElement << " " << static_cast<int>(c.weighting));
    std::vector<double> lags(2048, -1.0);
    dsp.correlateBothWays(x, *c.y, lags, c.weighting);
    EXPECT_NEAR(lags[c.lagElement], c.value, 1e-5);
    for (const double v : lags) {
      ASSERT_TRUE(std::isfinite(v));
      EXPECT_LE(v, 1.0 + 1e-9);
      EXPECT_GE(v, 0.0);
    }
  }
}

// The phase transform keeps one sharp peak where the plain correlation smears it: a block
// through a resonance (a coloured sound) against its delayed copy.
TEST(SignalProcessor, ThePhaseTransformSharpensAColouredPeakInNoise) {
  // A resonance, the right channel 3 samples ahead, with independent noise 10 dB below it on
  // each channel. Whitening every bin would lift the bins of noise alone as high as those of
  // the resonance and lose the peak in about one block in four.
  const std::size_t n = 4096;
  FftwSignalProcessor dsp(FftPlanning::Estimate);
  double plainSharpness = 0.0, phaseSharpness = 0.0;
  for (unsigned seed = 0; seed < 20; ++seed) {
    const auto white = noise(n + 64, 100 + seed);
    std::vector<double> coloured(n + 64, 0.0);
    for (std::size_t i = 2; i < coloured.size(); ++i) {
      coloured[i] = white[i] * 0.05 + 1.9 * coloured[i - 1] * 0.98 - 0.95 * coloured[i - 2];
    }
    double power = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      power += coloured[i + 20] * coloured[i + 20] / n;
    }
    const auto hiss = [&, scale = std::sqrt(power) / std::sqrt(10.0) / 3000.0](unsigned s) {
      auto block = noise(n, s);
      std::vector<double> scaled(n);
      std::transform(block.begin(), block.end(), scaled.begin(),
                     [&](std::int16_t v) { return v * scale; });
      return scaled;
    };
    const auto hissX = hiss(1000 + seed), hissY = hiss(2000 + seed);
    std::vector<std::int16_t> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
      x[i] = static_cast<std::int16_t>(
          std::clamp(std::round(coloured[i + 20] + hissX[i]), -32768.0, 32767.0));
      y[i] = static_cast<std::int16_t>(
          std::clamp(std::round(coloured[i + 17] + hissY[i]), -32768.0, 32767.0));
    }
    const auto sharpness = [&](CrossWeighting weighting) {
      std::vector<double> lags(2048);
      dsp.correlateBothWays(x, y, lags, weighting);
      const auto peak = std::max_element(lags.begin(), lags.end());
      EXPECT_EQ(peak - lags.begin(), 1024 + 3) << "seed " << seed;
      // The peak over its neighbour four lags away.
      return *peak / *(peak + 4);
    };
    plainSharpness += sharpness(CrossWeighting::Plain);
    phaseSharpness += sharpness(CrossWeighting::PhaseTransform);
  }
  EXPECT_GT(phaseSharpness, 1.25 * plainSharpness);
}

// Nothing is carried from one call to the next: a block seen before, a changed block and the
// same blocks in the other order give what a fresh processor gives.
TEST(SignalProcessor, ResultsDependOnTheBlocksAlone) {
  const auto left = noise(4096, 7);
  const auto right = noise(4096, 8);
  const auto changed = [&] {
    auto block = left;
    block[100] = static_cast<std::int16_t>(block[100] + 1);
    return block;
  }();
  FftwSignalProcessor used(FftPlanning::Estimate);
  lagMagnitudes(used, left, right);
  for (const auto *x : {&left, &right, &changed}) {
    std::vector<double> again(2048), fresh(2048);
    used.correlateBothWays(*x, right, again, CrossWeighting::Plain);
    FftwSignalProcessor(FftPlanning::Estimate)
        .correlateBothWays(*x, right, fresh, CrossWeighting::Plain);
    EXPECT_EQ(again, fresh);
    FftwSignalProcessor other(FftPlanning::Estimate);
    EXPECT_EQ(lagMagnitudes(used, right, *x), lagMagnitudes(other, right, *x));
  }
}

// Lags beyond the block hold 0, and blocks too short to transform give 0 everywhere.
TEST(SignalProcessor, LagsBeyondTheBlockAreZero) {
  const auto x = noise(8, 3);
  FftwSignalProcessor dsp(FftPlanning::Estimate);
  std::vector<double> lags(24, -1.0);
  dsp.correlateBothWays(x, x, lags, CrossWeighting::Plain);
  for (std::size_t i = 0; i < lags.size(); ++i) {
    EXPECT_EQ(lags[i] == 0.0, i < 4 || i >= 20) << i;
  }
  std::vector<double> shortLags(4, -1.0);
  dsp.correlateBothWays(std::span(x).first(1), x, shortLags, CrossWeighting::PhaseTransform);
  EXPECT_EQ(shortLags, std::vector<double>(4, 0.0));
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
