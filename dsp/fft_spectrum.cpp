#include "dsp/fft_spectrum.h"

#include "base/rounding.h"

#include <cmath>
#include <numbers>

namespace bs {

FftSpectrum::FftSpectrum(std::int32_t sampleRate) : sampleRate_(sampleRate), fft_(kFrames) {
  // Periodic Hann: its sum is exactly half the length.
  for (std::size_t i = 0; i < kFrames; ++i) {
    window_[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                      static_cast<double>(kFrames));
  }
}

void FftSpectrum::setSampleRate(std::int32_t rate) {
  sampleRate_ = rate;
  next_ = held_ = sinceTransform_ = transforms_ = 0;
  power_ = {};
  data_ = {};
}

void FftSpectrum::feed(const StreamBuffer &buffer) {
  const std::span<const std::int16_t> samples = buffer.samples();
  const std::size_t frames = samples.size() / 2;
  for (std::size_t f = 0; f < frames; ++f) {
    history_[0][next_] = samples[2 * f];
    history_[1][next_] = samples[2 * f + 1];
    next_ = (next_ + 1) % kFrames;
    held_ = std::min(held_ + 1, kFrames);
    if (++sinceTransform_ >= kHop && held_ == kFrames) {
      transformLatest();
      sinceTransform_ = 0;
    }
  }
  if (transforms_ > 0) {
    publish();
  }
}

void FftSpectrum::transformLatest() {
  for (const auto &channel : history_) {
    const std::span<double> signal = fft_.signal();
    for (std::size_t i = 0; i < kFrames; ++i) {
      signal[i] = window_[i] * channel[(next_ + i) % kFrames];
    }
    fft_.forward();
    const std::span<const std::complex<double>> bins = fft_.spectrum();
    for (std::size_t k = 0; k < kBins; ++k) {
      power_[k] += std::norm(bins[k]);
    }
  }
  ++transforms_;
}

void FftSpectrum::publish() {
  // The window sums to kFrames / 2; a sine's power splits between its bin and its mirror.
  const double windowSum = static_cast<double>(kFrames) / 2.0;
  const double meanOver = 2.0 * static_cast<double>(transforms_);
  for (std::size_t k = 0; k < kBins; ++k) {
    const double scale = (k == 0 ? 1.0 : 2.0) / windowSum;
    data_[2 * k] = roundToInt16(std::sqrt(power_[k] / meanOver) * scale);
    data_[2 * k + 1] = 0;
  }
  power_ = {};
  transforms_ = 0;
}

} // namespace bs
