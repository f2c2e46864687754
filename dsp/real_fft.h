#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace bs {

// How the plans are chosen: Measure times candidate plans (about a second at 16384 points,
// then the fastest transforms, for a window that runs for hours); Estimate picks one at once
// (milliseconds, transforms somewhat slower, for a one-off analysis).
enum class FftPlanning { Measure, Estimate };

// Where the transform keeps its data: apart, in two arrays, so that forward() leaves the
// signal as it was; or in place, in one array that the spectrum overwrites, so that the
// transforms run through half the memory.
enum class FftLayout { Apart, InPlace };

// A real transform of one length on FFTW: the plans are made once, for every transform alike,
// and the aligned work arrays are reused, so forward() and inverse() never allocate. Making
// and destroying transforms is serialised, as FFTW's planner is not thread-safe; transforms
// run on any thread.
class RealFft {
public:
  explicit RealFft(std::size_t length, FftPlanning planning = FftPlanning::Measure,
                   FftLayout layout = FftLayout::Apart);
  ~RealFft();
  RealFft(const RealFft &) = delete;
  RealFft &operator=(const RealFft &) = delete;

  std::size_t length() const { return length_; }
  std::size_t binCount() const { return length_ / 2 + 1; }

  std::span<double> signal() { return {signal_, length_}; }
  std::span<std::complex<double>> spectrum() { return {spectrum_, binCount()}; }

  // signal -> spectrum, unnormalized: X[f] = sum x[i] e^(-2 pi i f i / n). In place, the
  // signal is lost.
  void forward();
  // spectrum -> signal, unnormalized (n times the inverse DFT); the spectrum is destroyed.
  void inverse();

private:
  void freeArrays();

  std::size_t length_;
  std::complex<double> *spectrum_;
  double *signal_;
  // Shared with every transform of the same length, layout and planning.
  void *forwardPlan_;
  void *inversePlan_;
  unsigned planFlags_ = 0;
};

// FFTW's plans made so far in this program, as text (FFTW's wisdom), to be taken back by a
// later run: with them an estimating run makes the same plans at once, where the search of
// each first plan of a length costs milliseconds. Empty unless a plan was searched for since
// the last call, and once a measured plan has been made, which an estimating run would take
// over its own estimate.
std::string newEstimatedFftPlans();
// Forgets the plans FFTW holds, and that any were made, as a program that has just started
// knows none: for running an analysis again in one process as a new run would. Plans of
// transforms that still exist are kept for them.
void forgetFftPlans();
// Takes plans that newEstimatedFftPlans gave, before any transform is made; false when FFTW
// cannot read them (another version of it, say), and then nothing is taken.
bool takeFftPlans(std::string_view plans);
// What the plans FFTW estimates depend on besides the transforms themselves: its version and
// the instruction sets of the processor, as a short text fit for a file's name. Plans are
// taken back only where this is the same.
std::string fftPlansKey();

// The transform of a block's sound less its mean, with zeros after the sound up to the
// transform's length: the sound is loaded as it is and the samples after it take the mean, so
// that the whole block less the mean is the wanted one; a constant has nothing but the bin at
// 0 Hz, which is then cleared. So the mean costs no pass over the samples of its own.
void transformAboutMean(RealFft &fft, std::span<const std::int16_t> sound, double mean);
// The same for a sound already loaded into the first `loaded` samples of fft.signal().
void transformAboutMean(RealFft &fft, std::size_t loaded, double mean);

} // namespace bs
