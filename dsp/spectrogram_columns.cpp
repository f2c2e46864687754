#include "dsp/spectrogram_columns.h"

#include "dsp/real_fft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace bs {

namespace {

std::size_t transformSlot(std::int32_t length) {
  return static_cast<std::size_t>(
      std::countr_zero(static_cast<std::uint32_t>(length)) -
      std::countr_zero(static_cast<std::uint32_t>(SpectrogramColumns::kMinFftLength)));
}

double sampleOf(PairSide side, std::int16_t left, std::int16_t right) {
  switch (side) {
  case PairSide::Left:
    return left;
  case PairSide::Right:
    return right;
  case PairSide::Both:
    break;
  }
  return (static_cast<double>(left) + right) / 2.0;
}

} // namespace

SpectrogramColumns::SpectrogramColumns(std::int32_t fftLength)
    : fftLength_(allowedFftLength(fftLength)), pending_(kMaxFftLength),
      binDb_(kMaxFftLength / 2 + 1) {
  makeWindow();
  transform();
}

SpectrogramColumns::~SpectrogramColumns() = default;

std::int32_t SpectrogramColumns::allowedFftLength(std::int32_t length) {
  const auto clamped = static_cast<std::uint32_t>(std::clamp(length, kMinFftLength, kMaxFftLength));
  const std::uint32_t below = std::bit_floor(clamped);
  const std::uint32_t above = std::bit_ceil(clamped);
  return static_cast<std::int32_t>(clamped - below <= above - clamped ? below : above);
}

void SpectrogramColumns::setFftLength(std::int32_t length) {
  const std::int32_t allowed = allowedFftLength(length);
  if (allowed == fftLength_) {
    return;
  }
  fftLength_ = allowed;
  pendingCount_ = 0;
  makeWindow();
  transform();
}

std::size_t SpectrogramColumns::feed(std::span<const std::int16_t> interleaved,
                                     const ColumnSink &onColumn) {
  const std::size_t pairs = interleaved.size() / 2;
  const auto length = static_cast<std::size_t>(fftLength_);
  const std::span<const double> levels(binDb_.data(), length / 2 + 1);
  std::size_t columns = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    pending_[pendingCount_++] = sampleOf(side_, interleaved[2 * i], interleaved[2 * i + 1]);
    if (pendingCount_ == length) {
      analyseColumn();
      pendingCount_ = 0;
      ++columns;
      onColumn(levels);
    }
  }
  return columns;
}

RealFft &SpectrogramColumns::transform() {
  auto &slot = transforms_[transformSlot(fftLength_)];
  if (!slot) {
    slot = std::make_unique<RealFft>(static_cast<std::size_t>(fftLength_));
  }
  return *slot;
}

void SpectrogramColumns::makeWindow() {
  // Periodic Hann window.
  window_.resize(static_cast<std::size_t>(fftLength_));
  for (std::size_t i = 0; i < window_.size(); ++i) {
    window_[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                      static_cast<double>(window_.size()));
  }
}

void SpectrogramColumns::analyseColumn() {
  RealFft &fft = transform();
  const std::span<double> signal = fft.signal();
  for (std::size_t i = 0; i < signal.size(); ++i) {
    signal[i] = pending_[i] * window_[i];
  }
  fft.forward();
  // A full-scale sine through the Hann window peaks at 32768 * n / 4.
  const double fullScale = 32768.0 * fftLength_ / 4.0;
  const double referencePower = fullScale * fullScale;
  const std::span<const std::complex<double>> bins = fft.spectrum();
  for (std::size_t bin = 0; bin < bins.size(); ++bin) {
    const double power = std::norm(bins[bin]) / referencePower;
    binDb_[bin] = power > 0.0 ? std::max(10.0 * std::log10(power), kFloorDb) : kFloorDb;
  }
}

} // namespace bs
