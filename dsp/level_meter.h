#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace bs {

// The lowest value of the decibel boxes, shown for an RMS of 0.
inline constexpr double kSilenceDb = -100.0;
inline constexpr double kLoudestDb = 1000.0;

// Folds one left/right pair into the running mean of the squared samples.
inline void meterPair(std::array<double, 2> &meanPower, double coefficient, std::int16_t left,
                      std::int16_t right) {
  const double keep = 1.0 - coefficient;
  meanPower[0] = meanPower[0] * keep + static_cast<double>(left) * left * coefficient;
  meanPower[1] = meanPower[1] * keep + static_cast<double>(right) * right * coefficient;
}

// Folds every left/right pair of `interleaved` (a trailing lone sample is ignored) into the
// running means: the same as meterPair pair by pair, up to the last bits, taken eight pairs
// at a time so that the two means do not wait on every single pair.
void meterPairs(std::array<double, 2> &meanPower, double coefficient,
                std::span<const std::int16_t> interleaved);

// Weight of a new value in the running means: 100 / (T x R), T the averaging time in whole
// seconds and R the spectrum rate, the product formed exactly. T below 1 counts as 1.
double averagingCoefficient(std::int32_t averagingSeconds, std::int32_t spectrumRate);

// The running mean power of the left and the right channel, each pair weighed by `weight`.
struct ChannelPower {
  std::array<double, 2> mean{0.0, 0.0};
  double weight = 0.0;

  void meter(std::span<const std::int16_t> interleaved) { meterPairs(mean, weight, interleaved); }
};

// RMS in thousands of sample units, as the RMS boxes show it.
double rmsThousands(double meanPower);

// 20 log10 of the RMS box value (1000 sample units = 0 dB), kept within the boxes' range;
// an RMS of 0 shows kSilenceDb.
double levelDecibels(double rmsBoxValue);

} // namespace bs
