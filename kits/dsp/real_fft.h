#pragma once

#include <complex>
#include <cstddef>
#include <span>

namespace bs {

// A real transform of one length on FFTW: the plans are made once, with FFTW_MEASURE, and the
// aligned work arrays are reused, so forward() and inverse() never allocate. FFTW's planner
// is not thread-safe: make these on one thread (the window's).
class RealFft {
public:
  explicit RealFft(std::size_t length);
  ~RealFft();
  RealFft(const RealFft &) = delete;
  RealFft &operator=(const RealFft &) = delete;

  std::size_t length() const { return length_; }
  std::size_t binCount() const { return length_ / 2 + 1; }

  std::span<double> signal() { return {signal_, length_}; }
  std::span<std::complex<double>> spectrum() { return {spectrum_, binCount()}; }

  // signal -> spectrum, unnormalized: X[f] = sum x[i] e^(-2 pi i f i / n).
  void forward();
  // The same into another spectrum array made by makeSpectrum (same alignment).
  void forward(std::span<std::complex<double>> into);
  // spectrum -> signal, unnormalized (n times the inverse DFT); the spectrum is destroyed.
  void inverse();

  // An aligned spectrum array for forward(into); free it with freeSpectrum.
  std::complex<double> *makeSpectrum() const;
  static void freeSpectrum(std::complex<double> *spectrum);

private:
  std::size_t length_;
  double *signal_;
  std::complex<double> *spectrum_;
  void *forwardPlan_;
  void *inversePlan_;
};

} // namespace bs
