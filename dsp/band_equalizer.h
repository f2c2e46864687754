#pragma once

#include "base/stream_buffer.h"
#include "dsp/equalizer.h"

#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace bs {

// One second-order stage, transposed direct form II: a0 is 1.
struct Biquad {
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

  std::complex<double> response(double radians) const;
};

// The stages of one band's filter. A band is a Butterworth parametric section of
// kBandOrder (see band_equalizer.cpp): the band's gain between its edges, 0 dB far from it,
// half the gain in dB at the edges, so that neighbouring bands set alike add up to a flat
// run. A band reaching half the rate becomes a shelf up to it.
inline constexpr int kBandOrder = 4;
inline constexpr int kMaxBandStages = 4;
struct BandSection {
  std::array<Biquad, kMaxBandStages> stages{};
  int stageCount = 0;

  std::complex<double> response(double radians) const;
};

// The section for band [lowHz, highHz) at gainDb; no stages (a pass-through) for 0 dB and
// for a band that the rate cannot hold. `order` is the Butterworth order of the prototype,
// 1 to 2 * kMaxBandStages.
BandSection designBandSection(double lowHz, double highHz, double gainDb, double sampleRate,
                              int order = kBandOrder);

// The band equalizer of the live stream: 16-bit frames of stereo (or of an array's channels,
// each filtered alike) in, the same out, in place, rounded halves to even and saturated.
//
// While every band is at 0 dB, or while switched off, the stream passes untouched, bit for
// bit. A gain change glides to its new value in dB over kGainGlideSeconds, so moving a
// slider under a running stream neither clicks nor rings; switching on glides the bands in
// from 0 dB, switching off takes them out at once. A band back at 0 dB keeps running until
// its filters have rung out below the last bit, then drops out.
//
// Lay-outs: addBand for a low edge at or below the first band's starts a new lay-out that
// replaces the bands of the one before (clearBands() does it explicitly), so item(i) is
// band i of the latest lay-out. A band of the new lay-out with the same edges as band i of
// the old one carries on from it without a break; the others start from 0 dB.
class BandEqualizer final {
public:
  static constexpr double kGainGlideSeconds = 0.02;
  static constexpr std::size_t kGlideStepFrames = 32;

  explicit BandEqualizer(std::int32_t sampleRate = 44100);
  ~BandEqualizer();
  BandEqualizer(const BandEqualizer &) = delete;
  BandEqualizer &operator=(const BandEqualizer &) = delete;

  BandList &filters();
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  void process(StreamBuffer &buffer);

  // The channels of each frame, 2 unless an array's; the filters start afresh.
  void setChannels(std::size_t channels);
  std::size_t channels() const { return channels_; }

  // Redesigns every band for the new rate; the filters start afresh.
  void setSampleRate(std::int32_t rate);
  std::int32_t sampleRate() const { return sampleRate_; }

  void clearBands();

private:
  class Band;
  class Bands;
  friend class Band;
  friend class Bands;

  bool anyBandRunning() const;
  std::int32_t glideSteps() const;

  std::int32_t sampleRate_;
  std::size_t channels_ = 2;
  bool enabled_ = true;
  std::vector<std::unique_ptr<Band>> bands_;
  std::unique_ptr<Bands> list_;
  // The buffer's samples as doubles, interleaved; kept from buffer to buffer.
  std::vector<double> work_;
};

} // namespace bs
