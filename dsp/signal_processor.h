#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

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

  // The magnitudes of the correlation taken both ways, on one lag axis of 2m elements,
  // m = lags.size() / 2 at most n/4: lags[m + k] is the magnitude of x with y at lag k (y
  // lagging), lags[m - 1 - k] that of y with x at lag k (x lagging). The zero lag comes twice,
  // at m - 1 and at m. Each way is one crossSpectrum and one inverseTransform, as here; an
  // implementation may share the work of the two ways.
  virtual void correlateBothWays(std::span<const std::int16_t> x, std::span<const std::int16_t> y,
                                 std::span<double> lags);
};

inline void SignalProcessor::correlateBothWays(std::span<const std::int16_t> x,
                                               std::span<const std::int16_t> y,
                                               std::span<double> lags) {
  const std::size_t n = std::min(x.size(), y.size());
  const std::size_t m = lags.size() / 2;
  std::vector<double> re(n / 2 + 1), im(n / 2 + 1), a(m), b(m);
  crossSpectrum(x, y, re, im);
  inverseTransform(re, im, a, b);
  for (std::size_t k = 0; k < m; ++k) {
    lags[m + k] = std::sqrt(a[k] * a[k] + b[k] * b[k]);
  }
  crossSpectrum(y, x, re, im);
  inverseTransform(re, im, a, b);
  for (std::size_t k = 0; k < m; ++k) {
    lags[m - 1 - k] = std::sqrt(a[k] * a[k] + b[k] * b[k]);
  }
}

} // namespace bs
