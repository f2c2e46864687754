#pragma once

#include <complex>
#include <cstddef>
#include <span>

namespace bs {

// How the plans are chosen: Measure times candidate plans (about a second at 16384 points,
// then the fastest transforms, for a window that runs for hours); Estimate picks one at once
// (milliseconds, transforms somewhat slower, for a one-off analysis).
enum class FftPlanning { Measure, Estimate };

// A real transform of one length on FFTW: the plans are made once and the aligned work arrays
// are reused, so forward() and inverse() never allocate. FFTW's planner is not thread-safe:
// make these on one thread (the window's).
class RealFft {
public:
  explicit RealFft(std::size_t length, FftPlanning planning = FftPlanning::Measure);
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
