#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace bs {

// Reads a sampled signal between its samples, band-limited: a Kaiser-windowed sinc of
// kTaps taps, cut off a little below half the rate, tabled at kPhases fractions and
// interpolated between them. Every fraction passes the band below 0.8 of half the rate with
// the same gain and a delay true to well under a thousandth of a sample, so channels read at
// different fractions stay alike but for their delays; reading between samples by straight
// lines would filter each channel by its own fraction and pull sub-sample delays toward whole
// ones.
class FractionalDelay {
public:
  static constexpr std::size_t kHalfTaps = 16;
  static constexpr std::size_t kTaps = 2 * kHalfTaps;
  static constexpr std::size_t kPhases = 256;

  FractionalDelay();

  // The signal `fraction` (0 to 1) of a sample after `first[kHalfTaps - 1]`, from
  // `first[0]` to `first[kTaps - 1]`.
  double at(const double *first, double fraction) const;
  // The power gain of white noise through the reading: each channel's share of a white
  // source's power.
  double whiteNoiseGain() const { return whiteNoiseGain_; }

private:
  using Taps = std::array<double, kTaps>;
  // kPhases + 1 rows: the fraction 1 closes the table, for the interpolation.
  std::vector<Taps> table_;
  double whiteNoiseGain_ = 1.0;
};

} // namespace bs
