#pragma once

#include "kits/contracts/signal_processor.h"
#include "kits/dsp/real_fft.h"

#include <complex>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace bs {

// The signal processor on FFTW, double precision. One transform set per block length, made
// at the first call of that length and kept; no allocation per call afterwards.
//
// The correlator asks for the cross spectrum of (left, right) and then of (right, left): the
// second needs no new forward transform, so the spectra of the last two blocks are kept and
// reused when the same blocks come again, in either order; its cross spectrum is then the
// conjugate of the first, whose inverse is the first inverse mirrored, so the inverse is kept
// and mirrored too. The results are the same as without the reuse, bit for bit.
class FftwSignalProcessor final : public SignalProcessor {
public:
  explicit FftwSignalProcessor(FftPlanning planning = FftPlanning::Measure);
  ~FftwSignalProcessor() override;

  void crossSpectrum(std::span<const std::int16_t> x, std::span<const std::int16_t> y,
                     std::span<double> re, std::span<double> im) override;
  void inverseTransform(std::span<const double> re, std::span<const double> im, std::span<double> a,
                        std::span<double> b) override;

private:
  struct Workspace;
  Workspace &workspaceFor(std::size_t length);
  void transformInto(Workspace &work, std::span<const std::int16_t> block, int slot);

  FftPlanning planning_;
  std::map<std::size_t, std::unique_ptr<Workspace>> workspaces_;
};

} // namespace bs
