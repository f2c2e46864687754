#include "tests/support/array_sound.h"

#include "dsp/real_fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace bs::test {

std::vector<std::vector<std::int16_t>> planeWaveBlock(const std::vector<PlanePoint> &places,
                                                      double azimuthDeg, double snrDb,
                                                      std::uint32_t seed, std::int32_t rate,
                                                      double speedOfSound, std::size_t length) {
  // Twice the block, so that a lead of up to a block never wraps into the part kept.
  const std::size_t circular = 2 * length;
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0.0, 1.0);
  RealFft fft(circular, FftPlanning::Estimate);
  for (double &s : fft.signal()) {
    s = gauss(random);
  }
  fft.forward();
  const std::vector<std::complex<double>> source(fft.spectrum().begin(), fft.spectrum().end());
  const PlanePoint toward = compassVector(azimuthDeg);
  const double noise = std::pow(10.0, -snrDb / 20.0);
  std::vector<std::vector<std::int16_t>> channels;
  for (const PlanePoint &place : places) {
    // The nearer the source, the earlier: a lead of the place's projection on its direction.
    const double lead = (place.x * toward.x + place.y * toward.y) / speedOfSound * rate;
    for (std::size_t f = 0; f < source.size(); ++f) {
      const double phase =
          2.0 * std::numbers::pi * static_cast<double>(f) * lead / static_cast<double>(circular);
      fft.spectrum()[f] = source[f] * std::polar(1.0, phase);
    }
    fft.inverse();
    std::vector<std::int16_t> block(length);
    for (std::size_t i = 0; i < length; ++i) {
      const double s =
          fft.signal()[length / 2 + i] / static_cast<double>(circular) + noise * gauss(random);
      block[i] = static_cast<std::int16_t>(std::lround(std::clamp(3000.0 * s, -32000.0, 32000.0)));
    }
    channels.push_back(std::move(block));
  }
  return channels;
}

} // namespace bs::test
