#pragma once

#include <cstdint>
#include <span>

namespace bs {

// Cross-correlation through the frequency domain.
//
// After crossSpectrum(x, y, re, im) and inverseTransform(re, im, a, b), sqrt(a[k]^2 + b[k]^2)
// for 0 <= k < n/4 is the magnitude of the correlation of x and y at a lag of k samples,
// where y lags x: it peaks at k when y[i] = x[i - k]. The scale is the mean lagged product,
// (1/n) * sum x[i] * y[i + k], in squared sample units; the correlation is circular over n.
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
};

} // namespace bs
