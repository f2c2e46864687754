#include "kits/dsp/fftw_signal_processor.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace bs {

struct FftwSignalProcessor::Workspace {
  Workspace(std::size_t length, FftPlanning planning) : fft(length, planning) {
    for (auto &slot : slots) {
      slot.spectrum = fft.makeSpectrum();
      slot.block.reserve(length);
    }
    heldRe.resize(fft.binCount());
    heldIm.resize(fft.binCount());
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

  // The spectrum whose inverse fft.signal() holds, in the form it was transformed in: of a
  // spectrum and its conjugate, the one whose first non-zero imaginary part is positive.
  bool holdsInverseOf(std::span<const double> re, std::span<const double> im, double sign) const {
    if (!inverseHeld) {
      return false;
    }
    // Two doubles are equal exactly when their difference is zero of either sign (with
    // subnormals no two distinct values differ by 0; a NaN or an infinity never matches).
    // Gathering the differences' bits lets the loop take several bins at a time; the spectra
    // asked about are mostly the held ones, so an early exit would gain little.
    std::uint64_t differences = 0;
    for (std::size_t f = 0; f < heldRe.size(); ++f) {
      differences |= std::bit_cast<std::uint64_t>(re[f] - heldRe[f]) |
                     std::bit_cast<std::uint64_t>(sign * im[f] - heldIm[f]);
    }
    return (differences << 1) == 0;
  }

  RealFft fft;
  Slot slots[2];
  std::vector<double> heldRe;
  std::vector<double> heldIm;
  bool inverseHeld = false;
};

FftwSignalProcessor::FftwSignalProcessor(FftPlanning planning) : planning_(planning) {}
FftwSignalProcessor::~FftwSignalProcessor() = default;

FftwSignalProcessor::Workspace &FftwSignalProcessor::workspaceFor(std::size_t length) {
  auto &work = workspaces_[length];
  if (!work) {
    work = std::make_unique<Workspace>(length, planning_);
  }
  return *work;
}

void FftwSignalProcessor::transformInto(Workspace &work, std::span<const std::int16_t> block,
                                        int slot) {
  auto &target = work.slots[slot];
  target.block.assign(block.begin(), block.end());
  auto signal = work.fft.signal();
  std::copy(block.begin(), block.end(), signal.begin());
  work.inverseHeld = false;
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
  // Written out, the product takes several bins at a time; swapping x and y gives exactly
  // the conjugate, bit for bit, which inverseTransform relies on.
  for (std::size_t f = 0; f < bins; ++f) {
    const double xr = spectrumX[f].real(), xi = spectrumX[f].imag();
    const double yr = spectrumY[f].real(), yi = spectrumY[f].imag();
    re[f] = (xr * yr + xi * yi) * scale;
    im[f] = (xr * yi - xi * yr) * scale;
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
  re = re.first(bins);
  im = im.first(bins);

  // The inverse of a conjugate spectrum is the inverse of the spectrum mirrored in time, so
  // the correlator's second pass, the conjugate of its first, needs no transform of its own.
  // Either of the pair is transformed in one chosen form, so that the result depends on the
  // spectrum alone and not on what was transformed before.
  const auto firstNonZero = std::find_if(im.begin(), im.end(), [](double v) { return v != 0.0; });
  const double sign = firstNonZero == im.end() || *firstNonZero > 0.0 ? 1.0 : -1.0;
  if (!work.holdsInverseOf(re, im, sign)) {
    auto spectrum = work.fft.spectrum();
    for (std::size_t f = 0; f < bins; ++f) {
      work.heldRe[f] = re[f];
      work.heldIm[f] = sign * im[f];
      spectrum[f] = {work.heldRe[f], work.heldIm[f]};
    }
    work.fft.inverse();
    work.inverseHeld = true;
  }

  // The spectrum of a real correlation is symmetric, so its inverse has no imaginary part.
  const double scale = 1.0 / static_cast<double>(n);
  const auto signal = work.fft.signal();
  const std::size_t count = std::min(n, a.size());
  if (sign > 0.0) {
    for (std::size_t k = 0; k < count; ++k) {
      a[k] = signal[k] * scale;
    }
  } else if (count > 0) {
    a[0] = signal[0] * scale;
    for (std::size_t k = 1; k < count; ++k) {
      a[k] = signal[n - k] * scale;
    }
  }
  std::fill(a.begin() + static_cast<std::ptrdiff_t>(count), a.end(), 0.0);
  std::fill(b.begin(), b.end(), 0.0);
}

} // namespace bs
