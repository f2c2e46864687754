#include "dsp/band_equalizer.h"

#include "base/rounding.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <stdexcept>

// Why these filters. The equalizer must pass the stream bit for bit at 0 dB with no delay,
// take a band at -60 dB down by 40 dB or more at its centre, leave a tone two bands (one
// octave) away within 1 dB, and glide under a running stream. Measured on band 6 at 44100
// (BM_BandDesign in bench/equalizer.cpp prints the figures):
//
//   - FFT overlap-add: resolving band 0 (100 to 141 Hz) takes a filter of some 8000 taps,
//     and the block convolution delays the stream, so it cannot hand the stream on untouched
//     at 0 dB and filtered a moment later without a jump. Rejected.
//   - One peaking biquad per band (order 1 below): -60 dB at the centre, but its skirts are
//     wide: -17 dB an octave away. Rejected.
//   - Butterworth parametric sections (Orfanidis) of higher order: order 2 still takes 6 dB
//     an octave away, order 3 0.6 dB, order 4 0.04 dB with the neighbouring band's centre
//     at -6.5 dB. Order 4 it is: four biquads a band, no delay, about 150 us for a buffer
//     of 1024 frames (23 ms of sound) with all 16 bands cut, and nothing for the bands at
//     0 dB, which are skipped.
//
// The edges sit at half the gain in dB, so two neighbouring bands at the same gain make a
// flat run between them and a preset that cuts a run of bands cuts it throughout.

namespace bs {

namespace {

using Complex = std::complex<double>;

constexpr double kPi = std::numbers::pi;
// Residue of a band's filters below which its output rounds to its input exactly.
constexpr double kRungOut = 1e-4;
// Gains beyond these help no one and would only saturate or underflow.
constexpr double kLowestGainDb = -120.0;
constexpr double kHighestGainDb = 40.0;

Complex toUpperHalf(Complex root) { return root.imag() < 0.0 ? std::conj(root) : root; }

// A stage with the poles at root and its conjugate and the zeros at zero and its
// conjugate, scaled to 1 at 0 Hz, where every band section passes unchanged.
Biquad conjugateStage(Complex zero, Complex pole) {
  const double scale = std::norm(1.0 - pole) / std::norm(1.0 - zero);
  return {.b0 = scale,
          .b1 = -2.0 * zero.real() * scale,
          .b2 = std::norm(zero) * scale,
          .a1 = -2.0 * pole.real(),
          .a2 = std::norm(pole)};
}

Biquad firstOrderStage(double zero, double pole) {
  const double scale = (1.0 - pole) / (1.0 - zero);
  return {.b0 = scale, .b1 = -zero * scale, .b2 = 0.0, .a1 = -pole, .a2 = 0.0};
}

// The digital band transform s = (z^2 - 2 c0 z + 1) / (K (z^2 - 1)) maps a prototype root a
// to the roots of (1 - aK) z^2 - 2 c0 z + (1 + aK).
std::array<Complex, 2> bandRoots(Complex a, double c0, double k) {
  const Complex lead = 1.0 - a * k;
  const Complex root = std::sqrt(c0 * c0 - 1.0 + a * a * k * k);
  std::array<Complex, 2> roots{toUpperHalf((c0 + root) / lead), toUpperHalf((c0 - root) / lead)};
  std::sort(roots.begin(), roots.end(),
            [](Complex x, Complex y) { return std::arg(x) < std::arg(y); });
  return roots;
}

// With the band reaching half the rate (c0 = -1) the transform drops to first order:
// s = (z + 1) / (K (z - 1)), a root a going to -(1 + aK) / (1 - aK).
Complex shelfRoot(Complex a, double k) { return -(1.0 + a * k) / (1.0 - a * k); }

} // namespace

std::complex<double> Biquad::response(double radians) const {
  const Complex z1 = std::polar(1.0, -radians);
  const Complex z2 = z1 * z1;
  return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
}

std::complex<double> BandSection::response(double radians) const {
  Complex total = 1.0;
  for (int i = 0; i < stageCount; ++i) {
    total *= stages[static_cast<std::size_t>(i)].response(radians);
  }
  return total;
}

BandSection designBandSection(double lowHz, double highHz, double gainDb, double sampleRate,
                              int order) {
  BandSection section;
  const double nyquist = sampleRate / 2.0;
  if (!(sampleRate > 0.0) || !(lowHz > 0.0) || !(highHz > lowHz) || !(lowHz < nyquist) ||
      !std::isfinite(gainDb)) {
    return section;
  }
  order = std::clamp(order, 1, kMaxBandStages);
  const bool shelf = highHz >= nyquist;
  const double w1 = 2.0 * kPi * lowHz / sampleRate;
  const double w2 = shelf ? kPi : 2.0 * kPi * highHz / sampleRate;
  const double k = std::tan((w2 - w1) / 2.0);
  const double c0 = shelf ? -1.0 : std::sin(w1 + w2) / (std::sin(w1) + std::sin(w2));

  // The Butterworth prototype with gain G at 0, 1 far off and sqrt(G) at the edge: poles on
  // a circle of radius G^(-1/2N), zeros on one of radius G^(1/2N), so a cut is the exact
  // inverse of the boost of the same size.
  const double gain = std::pow(10.0, gainDb / 20.0);
  const double poleRadius = std::pow(gain, -1.0 / (2.0 * order));
  const double zeroRadius = std::pow(gain, 1.0 / (2.0 * order));
  auto add = [&section](Biquad stage) {
    section.stages[static_cast<std::size_t>(section.stageCount++)] = stage;
  };
  for (int i = 1; i <= order / 2; ++i) {
    const double theta = (2.0 * i - 1.0) * kPi / (2.0 * order);
    const Complex unit(-std::sin(theta), std::cos(theta));
    if (shelf) {
      add(conjugateStage(shelfRoot(zeroRadius * unit, k), shelfRoot(poleRadius * unit, k)));
      continue;
    }
    const auto zeros = bandRoots(zeroRadius * unit, c0, k);
    const auto poles = bandRoots(poleRadius * unit, c0, k);
    add(conjugateStage(zeros[0], poles[0]));
    add(conjugateStage(zeros[1], poles[1]));
  }
  if (order % 2 == 1) {
    const double zero = -zeroRadius;
    const double pole = -poleRadius;
    if (shelf) {
      add(firstOrderStage(shelfRoot(zero, k).real(), shelfRoot(pole, k).real()));
    } else {
      // A real prototype root gives a real quadratic: one stage as it stands.
      const Biquad denominator{.a1 = -2.0 * c0 / (1.0 - pole * k),
                               .a2 = (1.0 + pole * k) / (1.0 - pole * k)};
      const double b1 = -2.0 * c0 / (1.0 - zero * k);
      const double b2 = (1.0 + zero * k) / (1.0 - zero * k);
      const double scale = (1.0 + denominator.a1 + denominator.a2) / (1.0 + b1 + b2);
      add({.b0 = scale,
           .b1 = b1 * scale,
           .b2 = b2 * scale,
           .a1 = denominator.a1,
           .a2 = denominator.a2});
    }
  }
  return section;
}

// One band: its filters for every channel, and its gain gliding to the one last set.
class BandEqualizer::Band final : public BandFilter {
public:
  Band(BandEqualizer &owner, double lowHz, double highHz, double gainDb)
      : owner_(owner), lowHz_(lowHz), highHz_(highHz) {
    setGain(gainDb);
  }

  double lowHz() const { return lowHz_; }
  double highHz() const { return highHz_; }
  double gain() const override { return targetDb_; }

  void setGain(double gainDb) override {
    if (std::isnan(gainDb)) {
      return;
    }
    targetDb_ = std::clamp(gainDb, kLowestGainDb, kHighestGainDb);
    startGlide();
  }

  // Glides from where the band stands to the gain it should have now.
  void startGlide() { stepDb_ = (aimDb() - currentDb_) / owner_.glideSteps(); }

  // Takes the band out at once, filters cleared, at 0 dB.
  void restart() {
    currentDb_ = 0.0;
    clearState();
    ringing_ = false;
    redesign();
    startGlide();
  }

  void redesign() { section_ = designBandSection(lowHz_, highHz_, currentDb_, owner_.sampleRate_); }

  bool running() const { return currentDb_ != 0.0 || aimDb() != 0.0 || ringing_; }

  // Filters every channel of the interleaved work buffer: a stretch of kGlideStepFrames
  // per step while the gain glides, the rest in one run.
  void filter(std::span<double> work) {
    const std::size_t channels = owner_.channels_;
    const std::size_t frames = work.size() / channels;
    for (std::size_t first = 0; first < frames;) {
      advanceGlide();
      if (!running()) {
        return;
      }
      const std::size_t count =
          gliding() ? std::min(kGlideStepFrames, frames - first) : frames - first;
      runStages(work.subspan(channels * first, channels * count));
      first += count;
      ringing_ = currentDb_ == 0.0 && !rungOut();
      if (!running()) {
        clearState();
      }
    }
  }

private:
  // Per stage, the two delays of one channel of a pair and then of the other.
  using StageState = std::array<double, 4>;
  using PairState = std::array<StageState, kMaxBandStages>;

  // The channels are filtered two by two, a lone last one beside itself.
  std::size_t channelPairs() const { return (owner_.channels_ + 1) / 2; }
  void clearState() { state_.assign(channelPairs(), PairState{}); }

  double aimDb() const { return owner_.enabled_ ? targetDb_ : 0.0; }
  bool gliding() const { return currentDb_ != aimDb(); }

  void advanceGlide() {
    const double aim = aimDb();
    if (currentDb_ == aim) {
      return;
    }
    currentDb_ += stepDb_;
    if ((stepDb_ > 0.0 && currentDb_ >= aim) || (stepDb_ < 0.0 && currentDb_ <= aim) ||
        stepDb_ == 0.0) {
      currentDb_ = aim;
    }
    redesign();
    // At 0 dB the filters pass their input; what they still hold rings out on its own.
    ringing_ = currentDb_ == 0.0;
  }

  void runStages(std::span<double> frames) {
    switch (section_.stageCount) {
    case 1:
      filterFrames<1>(frames);
      break;
    case 2:
      filterFrames<2>(frames);
      break;
    case 3:
      filterFrames<3>(frames);
      break;
    case 4:
      filterFrames<4>(frames);
      break;
    default:
      break;
    }
  }

  template <int Count> void filterFrames(std::span<double> frames) {
    const std::size_t channels = owner_.channels_;
    if (state_.size() != channelPairs()) {
      clearState();
    }
    for (std::size_t pair = 0; pair < channelPairs(); ++pair) {
      filterPair<Count>(frames, channels, 2 * pair, std::min(2 * pair + 1, channels - 1),
                        state_[pair]);
    }
  }

  // Every stage and both channels of a pair for one frame before the next: the recursions of
  // the stages and channels do not wait on one another, so the processor overlaps them.
  template <int Count>
  void filterPair(std::span<double> frames, std::size_t channels, std::size_t left,
                  std::size_t right, PairState &state) {
    static_assert(Count <= kMaxBandStages);
    std::array<Biquad, Count> q;
    std::array<StageState, Count> z;
    for (std::size_t s = 0; s < Count; ++s) {
      q[s] = section_.stages[s];
      z[s] = state[s];
    }
    for (std::size_t n = 0; n + channels <= frames.size(); n += channels) {
      double xl = frames[n + left];
      double xr = frames[n + right];
      for (std::size_t s = 0; s < Count; ++s) {
        const double yl = q[s].b0 * xl + z[s][0];
        const double yr = q[s].b0 * xr + z[s][2];
        z[s][0] = q[s].b1 * xl - q[s].a1 * yl + z[s][1];
        z[s][2] = q[s].b1 * xr - q[s].a1 * yr + z[s][3];
        z[s][1] = q[s].b2 * xl - q[s].a2 * yl;
        z[s][3] = q[s].b2 * xr - q[s].a2 * yr;
        xl = yl;
        xr = yr;
      }
      frames[n + left] = xl;
      frames[n + right] = xr;
    }
    // Flushing what has died away keeps denormal numbers out of the loop.
    for (std::size_t s = 0; s < Count; ++s) {
      for (std::size_t d = 0; d < 4; ++d) {
        state[s][d] = flushed(z[s][d]);
      }
    }
  }

  static double flushed(double value) { return std::abs(value) < 1e-30 ? 0.0 : value; }

  bool rungOut() const {
    return std::all_of(state_.begin(), state_.end(), [](const PairState &pair) {
      return std::all_of(pair.begin(), pair.end(), [](const StageState &stage) {
        return std::all_of(stage.begin(), stage.end(),
                           [](double delay) { return std::abs(delay) < kRungOut; });
      });
    });
  }

  BandEqualizer &owner_;
  double lowHz_;
  double highHz_;
  double targetDb_ = 0.0;
  double currentDb_ = 0.0;
  double stepDb_ = 0.0;
  bool ringing_ = false;
  BandSection section_;
  std::vector<PairState> state_ = std::vector<PairState>(1);
};

class BandEqualizer::Bands final : public BandList {
public:
  explicit Bands(BandEqualizer &owner) : owner_(owner) {}

  void addBand(double lowHz, double highHz, double gainDb) override {
    auto &bands = owner_.bands_;
    if (!bands.empty() && lowHz <= bands.front()->lowHz()) {
      previous_ = std::move(bands);
      bands.clear();
    }
    const std::size_t index = bands.size();
    if (index < previous_.size() && previous_[index] && previous_[index]->lowHz() == lowHz &&
        previous_[index]->highHz() == highHz) {
      bands.push_back(std::move(previous_[index]));
      bands.back()->setGain(gainDb);
    } else {
      bands.push_back(std::make_unique<Band>(owner_, lowHz, highHz, gainDb));
    }
  }

  BandFilter &item(std::int32_t index) override {
    if (index < 0 || index >= count()) {
      throw std::out_of_range("no band " + std::to_string(index) + " in the equalizer");
    }
    return *owner_.bands_[static_cast<std::size_t>(index)];
  }

  std::int32_t count() const override { return static_cast<std::int32_t>(owner_.bands_.size()); }

  void forgetPrevious() { previous_.clear(); }

private:
  BandEqualizer &owner_;
  // The bands of the lay-out being replaced, until the new one has taken what it can.
  std::vector<std::unique_ptr<Band>> previous_;
};

BandEqualizer::BandEqualizer(std::int32_t sampleRate)
    : sampleRate_(sampleRate), list_(std::make_unique<Bands>(*this)) {}

BandEqualizer::~BandEqualizer() = default;

BandList &BandEqualizer::filters() { return *list_; }

void BandEqualizer::setEnabled(bool enabled) {
  if (enabled == enabled_) {
    return;
  }
  enabled_ = enabled;
  for (auto &band : bands_) {
    if (enabled_) {
      band->startGlide();
    } else {
      band->restart();
    }
  }
}

void BandEqualizer::setSampleRate(std::int32_t rate) {
  sampleRate_ = rate;
  for (auto &band : bands_) {
    band->restart();
  }
}

void BandEqualizer::setChannels(std::size_t channels) {
  const std::size_t wanted = std::max<std::size_t>(channels, 1);
  if (wanted == channels_) {
    return;
  }
  channels_ = wanted;
  for (auto &band : bands_) {
    band->restart();
  }
}

void BandEqualizer::clearBands() {
  bands_.clear();
  list_->forgetPrevious();
}

std::int32_t BandEqualizer::glideSteps() const {
  const double frames = kGainGlideSeconds * std::max(sampleRate_, 1);
  return std::max<std::int32_t>(1, roundToInt32(frames / kGlideStepFrames));
}

bool BandEqualizer::anyBandRunning() const {
  return std::any_of(bands_.begin(), bands_.end(),
                     [](const auto &band) { return band->running(); });
}

void BandEqualizer::process(StreamBuffer &buffer) {
  list_->forgetPrevious();
  if (!enabled_ || !anyBandRunning()) {
    return;
  }
  const std::span<std::int16_t> samples = buffer.samples();
  const std::size_t values = samples.size() / channels_ * channels_;
  if (values == 0) {
    return;
  }
  work_.resize(values);
  std::copy(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(values), work_.begin());
  for (auto &band : bands_) {
    band->filter(work_);
  }
  for (std::size_t i = 0; i < values; ++i) {
    samples[i] = roundToInt16(work_[i]);
  }
}

} // namespace bs
