#include "audio/fractional_delay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bs {

namespace {

// The cut-off as a share of half the rate, and the window's shape: together they hold the
// band below 0.8 of half the rate flat and leave a few per cent at half the rate itself.
constexpr double kCutOff = 0.9;
constexpr double kKaiserBeta = 8.0;

double sinc(double x) {
  return x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

double kaiser(double u) {
  const double inside = std::max(0.0, 1.0 - u * u);
  return std::cyl_bessel_i(0.0, kKaiserBeta * std::sqrt(inside)) /
         std::cyl_bessel_i(0.0, kKaiserBeta);
}

// Four running sums, so the products do not wait on one another.
double dot(const double *taps, const double *signal) {
  double sums[4] = {0.0, 0.0, 0.0, 0.0};
  for (std::size_t j = 0; j < FractionalDelay::kTaps; j += 4) {
    for (std::size_t lane = 0; lane < 4; ++lane) {
      sums[lane] += taps[j + lane] * signal[j + lane];
    }
  }
  return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

} // namespace

FractionalDelay::FractionalDelay() : table_(kPhases + 1) {
  constexpr auto kHalf = static_cast<double>(kHalfTaps);
  for (std::size_t p = 0; p <= kPhases; ++p) {
    const double fraction = static_cast<double>(p) / kPhases;
    for (std::size_t j = 0; j < kTaps; ++j) {
      // Tap j sits at sample j - (kHalfTaps - 1) from the one the fraction follows.
      const double x = static_cast<double>(j) - (kHalf - 1.0) - fraction;
      table_[p][j] = kCutOff * sinc(kCutOff * x) * kaiser(x / kHalf);
    }
  }
  whiteNoiseGain_ = 0.0;
  for (const double tap : table_[0]) {
    whiteNoiseGain_ += tap * tap;
  }
}

double FractionalDelay::at(const double *first, double fraction) const {
  const double place = std::clamp(fraction, 0.0, 1.0) * kPhases;
  const auto row = std::min(static_cast<std::size_t>(place), kPhases - 1);
  const double between = place - static_cast<double>(row);
  const double before = dot(table_[row].data(), first);
  const double after = dot(table_[row + 1].data(), first);
  return before + between * (after - before);
}

} // namespace bs
