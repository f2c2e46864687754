// Transforms of one length share their plans: each gives what a transform alone gives, bit
// for bit, on any thread, and outlives the others it shared with.
#include "dsp/real_fft.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace bs {
namespace {

std::vector<double> noise(std::size_t n) {
  std::mt19937 rng(3);
  std::normal_distribution<double> sample(0.0, 1000.0);
  std::vector<double> values(n);
  for (double &v : values) {
    v = sample(rng);
  }
  return values;
}

// The spectrum of `signal`, and the signal back from it, as the transform gives them.
std::vector<double> roundTrip(RealFft &fft, const std::vector<double> &signal) {
  std::copy(signal.begin(), signal.end(), fft.signal().begin());
  fft.forward();
  const auto *spectrum = reinterpret_cast<const double *>(fft.spectrum().data());
  std::vector<double> out(spectrum, spectrum + 2 * fft.binCount());
  fft.inverse();
  out.insert(out.end(), fft.signal().begin(), fft.signal().end());
  return out;
}

bool sameBits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(RealFft, TransformsOfOneLengthShareTheirPlansAndGiveTheSameBits) {
  constexpr std::size_t kLength = 4096;
  const std::vector<double> signal = noise(kLength);
  for (const FftLayout layout : {FftLayout::InPlace, FftLayout::Apart}) {
    auto alone = std::make_unique<RealFft>(kLength, FftPlanning::Estimate, layout);
    const std::vector<double> expected = roundTrip(*alone, signal);
    auto other = std::make_unique<RealFft>(kLength, FftPlanning::Estimate, layout);
    std::vector<std::vector<double>> onThreads(4);
    {
      std::vector<std::unique_ptr<RealFft>> transforms;
      for (std::size_t i = 0; i < onThreads.size(); ++i) {
        transforms.push_back(std::make_unique<RealFft>(kLength, FftPlanning::Estimate, layout));
      }
      std::vector<std::thread> threads;
      for (std::size_t i = 0; i < onThreads.size(); ++i) {
        threads.emplace_back([&, i] { onThreads[i] = roundTrip(*transforms[i], signal); });
      }
      for (std::thread &thread : threads) {
        thread.join();
      }
    }
    for (const auto &result : onThreads) {
      EXPECT_TRUE(sameBits(result, expected));
    }
    // The first is gone, and the other still transforms with the plans they shared.
    alone.reset();
    EXPECT_TRUE(sameBits(roundTrip(*other, signal), expected));
  }
}

} // namespace
} // namespace bs
