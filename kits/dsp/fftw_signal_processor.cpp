#include "kits/dsp/fftw_signal_processor.h"

#include <algorithm>
#include <cstring>

namespace bs {

struct FftwSignalProcessor::Workspace {
  explicit Workspace(std::size_t length) : fft(length) {
    for (auto &slot : slots) {
      slot.spectrum = fft.makeSpectrum();
      slot.block.reserve(length);
    }
  }
  ~Workspace() {
    for (auto &slot : slots) {
      RealFft::freeSpectrum(slot.spectrum);
    }
  }
  Workspace(const Workspace &) = delete;
  Workspace &operator=(const Workspace &) = delete;

  // The last two blocks transformed, with their spectra.
  struct Slot {
    std::vector<std::int16_t> block;
    std::complex<double> *spectrum = nullptr;
  };

  int slotHolding(std::span<const std::int16_t> block) const {
    for (int i = 0; i < 2; ++i) {
      const auto &held = slots[static_cast<std::size_t>(i)].block;
      if (held.size() == block.size() &&
          std::memcmp(held.data(), block.data(), block.size_bytes()) == 0) {
        return i;
      }
    }
    return -1;
  }

  RealFft fft;
  Slot slots[2];
};

FftwSignalProcessor::FftwSignalProcessor() = default;
FftwSignalProcessor::~FftwSignalProcessor() = default;

FftwSignalProcessor::Workspace &FftwSignalProcessor::workspaceFor(std::size_t length) {
  auto &work = workspaces_[length];
  if (!work) {
    work = std::make_unique<Workspace>(length);
  }
  return *work;
}

void FftwSignalProcessor::transformInto(Workspace &work, std::span<const std::int16_t> block,
                                        int slot) {
  auto &target = work.slots[slot];
  target.block.assign(block.begin(), block.end());
  auto signal = work.fft.signal();
  std::copy(block.begin(), block.end(), signal.begin());
  work.fft.forward({target.spectrum, work.fft.binCount()});
}

void FftwSignalProcessor::crossSpectrum(std::span<const std::int16_t> x,
                                        std::span<const std::int16_t> y, std::span<double> re,
                                        std::span<double> im) {
  const std::size_t n = std::min(x.size(), y.size());
  if (n < 2) {
    std::fill(re.begin(), re.end(), 0.0);
    std::fill(im.begin(), im.end(), 0.0);
    return;
  }
  x = x.first(n);
  y = y.first(n);
  Workspace &work = workspaceFor(n);

  int xSlot = work.slotHolding(x);
  int ySlot = work.slotHolding(y);
  if (xSlot < 0) {
    xSlot = ySlot == 0 ? 1 : 0;
    transformInto(work, x, xSlot);
  }
  if (ySlot < 0) {
    ySlot = work.slotHolding(y); // y may equal the x just transformed
  }
  if (ySlot < 0) {
    ySlot = 1 - xSlot;
    transformInto(work, y, ySlot);
  }

  // conj(X) * Y: its inverse, sum x[i] y[i + k], peaks at k where y lags x by k.
  const std::complex<double> *spectrumX = work.slots[xSlot].spectrum;
  const std::complex<double> *spectrumY = work.slots[ySlot].spectrum;
  const double scale = 1.0 / static_cast<double>(n);
  const std::size_t bins = std::min({work.fft.binCount(), re.size(), im.size()});
  for (std::size_t f = 0; f < bins; ++f) {
    const std::complex<double> product = std::conj(spectrumX[f]) * spectrumY[f];
    re[f] = product.real() * scale;
    im[f] = product.imag() * scale;
  }
}

void FftwSignalProcessor::inverseTransform(std::span<const double> re, std::span<const double> im,
                                           std::span<double> a, std::span<double> b) {
  const std::size_t bins = std::min(re.size(), im.size());
  if (bins < 2) {
    std::fill(a.begin(), a.end(), 0.0);
    std::fill(b.begin(), b.end(), 0.0);
    return;
  }
  const std::size_t n = 2 * (bins - 1);
  Workspace &work = workspaceFor(n);
  auto spectrum = work.fft.spectrum();
  for (std::size_t f = 0; f < bins; ++f) {
    spectrum[f] = {re[f], im[f]};
  }
  work.fft.inverse();

  // The spectrum of a real correlation is symmetric, so its inverse has no imaginary part.
  const double scale = 1.0 / static_cast<double>(n);
  const auto signal = work.fft.signal();
  const std::size_t count = std::min(n, a.size());
  for (std::size_t k = 0; k < count; ++k) {
    a[k] = signal[k] * scale;
  }
  std::fill(a.begin() + static_cast<std::ptrdiff_t>(count), a.end(), 0.0);
  std::fill(b.begin(), b.end(), 0.0);
}

} // namespace bs
