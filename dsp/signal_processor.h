#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace bs {

// How the cross spectrum is weighted before it is turned back into a correlation.
enum class CrossWeighting {
  // As it is: the lags follow the sound's own spectrum, which suits a direct path in a quiet
  // place and narrowband sound.
  Plain,
  // Every bin brought to unit magnitude, so that only the phase (the delay) is left: one sharp
  // peak for coloured sound and in reverberant rooms.
  PhaseTransform,
};

// The phase transform's floor, as a share of the cross magnitude every bin would have if the
// blocks' power were spread evenly over the spectrum. Bins above it are brought to unit
// magnitude; bins below it keep their magnitude over the floor, so that bins holding little
// but noise (above the band of speech, say) weigh less than those holding the sound, and empty
// bins do not blow up. Measured on speech in reverberant rooms with noise, a floor at half the
// even spread finds the delay in 2 to 4 % more blocks than a floor near zero
// (bench/room_accuracy.py), and on a resonant sound 10 dB above noise in every block instead
// of three in four; the price is a broader peak for coloured sound without any noise.
inline constexpr double kPhaseTransformFloor = 0.5;

// The sum of squares of a block. Summed in whole numbers, exact and free to vectorise, which a
// running sum of doubles is not.
inline double blockEnergy(std::span<const std::int16_t> block) {
  std::int64_t sum = 0;
  for (const std::int16_t s : block) {
    sum += std::int32_t{s} * s;
  }
  return static_cast<double>(sum);
}

// What turns the mean lagged product of x and y into their correlation coefficient: n over
// the root of the product of their energies; 0 when either has none.
inline double coefficientScale(std::span<const std::int16_t> x, std::span<const std::int16_t> y) {
  const std::size_t n = std::min(x.size(), y.size());
  const double product = blockEnergy(x.first(n)) * blockEnergy(y.first(n));
  return product > 0.0 ? static_cast<double>(n) / std::sqrt(product) : 0.0;
}

// The phase transform's floor for bins of a cross spectrum scaled by 1/n, as crossSpectrum
// delivers them.
inline double phaseTransformFloor(std::span<const std::int16_t> x,
                                  std::span<const std::int16_t> y) {
  const std::size_t n = std::min(x.size(), y.size());
  const double product = blockEnergy(x.first(n)) * blockEnergy(y.first(n));
  return n == 0 ? 0.0 : kPhaseTransformFloor * std::sqrt(product) / static_cast<double>(n);
}

// One bin of the cross spectrum brought to unit magnitude, or below it under the floor, with
// the magnitude it is left with.
struct WeightedBin {
  double re;
  double im;
  double magnitude;
};
inline WeightedBin phaseTransformBin(double re, double im, double floor) {
  const double magnitude = std::sqrt(re * re + im * im);
  const double divisor = std::max(magnitude, floor);
  // A select, not a branch, so that the loop over the bins stays straight.
  const double scale = divisor > 0.0 ? 1.0 / divisor : 0.0;
  return {re * scale, im * scale, magnitude * scale};
}

// Sums the weighted magnitudes of the bins of a real block of n samples as the inverse sees
// them: a bin strictly between 0 and n/2 stands for itself and its mirror image.
class WeightSum {
public:
  explicit WeightSum(std::size_t n) : n_(n) {}
  void add(std::size_t f, double magnitude) {
    sum_ += (f == 0 || 2 * f == n_) ? magnitude : 2.0 * magnitude;
  }
  // What brings the weighted inverse, scaled by 1/n, to 1 for a block and its circular delay:
  // n over the sum; 0 when no bin holds anything.
  double coefficientScale() const { return sum_ > 0.0 ? static_cast<double>(n_) / sum_ : 0.0; }

private:
  std::size_t n_;
  double sum_ = 0.0;
};

// Cross-correlation through the frequency domain.
//
// After crossSpectrum(x, y, re, im) and inverseTransform(re, im, a, b), sqrt(a[k]^2 + b[k]^2)
// for 0 <= k < n/4 is the magnitude of the correlation of x and y at a lag of k samples,
// where y lags x: it peaks at k when y[i] = x[i - k]. The scale of these two is the mean
// lagged product, (1/n) * sum x[i] * y[i + k], in squared sample units; the correlation is
// circular over n.
class SignalProcessor {
public:
  virtual ~SignalProcessor() = default;
  // re and im receive n / 2 + 1 bins (the spectrum of real blocks is symmetric).
  virtual void crossSpectrum(std::span<const std::int16_t> x, std::span<const std::int16_t> y,
                             std::span<double> re, std::span<double> im) = 0;
  // a and b receive the n = 2 * (re.size() - 1) points of the inverse transform, or as many
  // as they hold.
  virtual void inverseTransform(std::span<const double> re, std::span<const double> im,
                                std::span<double> a, std::span<double> b) = 0;

  // The magnitudes of the correlation taken both ways, on one lag axis of 2m elements,
  // m = lags.size() / 2 at most n/4: lags[m + k] is the magnitude of x with y at lag k (y
  // lagging), lags[m - 1 - k] that of y with x at lag k (x lagging). The zero lag comes twice,
  // at m - 1 and at m.
  //
  // They are correlation coefficients, from 0 to 1: Plain, the lagged product sum over the
  // root of the product of the blocks' energies (identical blocks give 1 at lag 0); the
  // phase transform, the inverse of the weighted cross spectrum over the sum of the weights
  // (a block and its circular delay give 1 at the delay). Blocks without energy give 0 at every
  // lag.
  //
  // Each way is one crossSpectrum and one inverseTransform, as here; an implementation may
  // share the work of the two ways, to the same bits.
  virtual void correlateBothWays(std::span<const std::int16_t> x, std::span<const std::int16_t> y,
                                 std::span<double> lags, CrossWeighting weighting);

private:
  void correlateOneWay(std::span<const std::int16_t> x, std::span<const std::int16_t> y,
                       CrossWeighting weighting, std::span<double> re, std::span<double> im,
                       std::span<double> a, std::span<double> b);
};

inline void SignalProcessor::correlateOneWay(std::span<const std::int16_t> x,
                                             std::span<const std::int16_t> y,
                                             CrossWeighting weighting, std::span<double> re,
                                             std::span<double> im, std::span<double> a,
                                             std::span<double> b) {
  crossSpectrum(x, y, re, im);
  double scale = 0.0;
  if (weighting == CrossWeighting::Plain) {
    scale = coefficientScale(x, y);
  } else {
    const double floor = phaseTransformFloor(x, y);
    WeightSum weights(std::min(x.size(), y.size()));
    for (std::size_t f = 0; f < re.size(); ++f) {
      const WeightedBin bin = phaseTransformBin(re[f], im[f], floor);
      re[f] = bin.re;
      im[f] = bin.im;
      weights.add(f, bin.magnitude);
    }
    scale = weights.coefficientScale();
  }
  inverseTransform(re, im, a, b);
  for (std::size_t k = 0; k < a.size(); ++k) {
    a[k] = std::sqrt(a[k] * a[k] + b[k] * b[k]) * scale;
  }
}

inline void SignalProcessor::correlateBothWays(std::span<const std::int16_t> x,
                                               std::span<const std::int16_t> y,
                                               std::span<double> lags, CrossWeighting weighting) {
  const std::size_t n = std::min(x.size(), y.size());
  const std::size_t m = lags.size() / 2;
  std::vector<double> re(n / 2 + 1), im(n / 2 + 1), a(m), b(m);
  correlateOneWay(x, y, weighting, re, im, a, b);
  for (std::size_t k = 0; k < m; ++k) {
    lags[m + k] = a[k];
  }
  correlateOneWay(y, x, weighting, re, im, a, b);
  for (std::size_t k = 0; k < m; ++k) {
    lags[m - 1 - k] = a[k];
  }
}

} // namespace bs
