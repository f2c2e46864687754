#include "audio/simulated_array.h"

#include "base/rounding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace bs {

namespace {

// Frames between two reckonings of the source's place.
constexpr std::uint64_t kStepFrames = 64;
// The source's samples are counted from here, so that a reading behind the first frame made
// still has a place in the history.
constexpr std::uint64_t kFirstSample = std::uint64_t{1} << 32;
constexpr std::uint64_t kHalfTaps = FractionalDelay::kHalfTaps;
// The search for the moment a channel's sound left the source.
constexpr int kMostDelaySteps = 8;
constexpr double kSettledDelay = 1e-6;

double widestSpread(const std::vector<PlanePoint> &places) {
  double widest = 0.0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    for (std::size_t j = i + 1; j < places.size(); ++j) {
      widest = std::max(widest, planeDistance(places[i], places[j]));
    }
  }
  return widest;
}

} // namespace

SimulatedArraySound::SimulatedArraySound(std::int32_t rate, std::vector<PlanePoint> places,
                                         double speedOfSound, SourcePath path, std::uint32_t seed)
    : rate_(rate), places_(std::move(places)), speedOfSound_(speedOfSound), path_(std::move(path)),
      generator_(seed), source_(0.0, kSourceRms / std::sqrt(reader_.whiteNoiseGain())),
      noise_(0.0, kNoiseRms), delaysFrom_(places_.size()), delaysTo_(places_.size()) {
  sizeHistory();
  restartDelays();
  sourcePlace_ = path_.placeAt(0.0);
}

void SimulatedArraySound::setArray(std::vector<PlanePoint> places, double speedOfSound) {
  places.resize(places_.size());
  places_ = std::move(places);
  speedOfSound_ = speedOfSound;
  sizeHistory();
  restartDelays();
}

void SimulatedArraySound::setPath(SourcePath path) {
  path_ = PathLookup(std::move(path));
  pathStart_ = frame_;
  restartDelays();
}

void SimulatedArraySound::sizeHistory() {
  const double cap = kLongestSpreadSeconds * rate_;
  const double longest = widestSpread(places_) / speedOfSound_ * rate_;
  // A speed of sound of 0 or less, or none, cannot space the channels further than the cap.
  longestDelay_ = longest <= cap ? longest : cap;
  const auto needed =
      std::bit_ceil(static_cast<std::size_t>(std::ceil(longestDelay_)) + 2 * kHalfTaps + 2);
  if (needed <= historySize_) {
    return;
  }
  // The source sounded before the first frame: a longer history starts full of it, and keeps
  // what the shorter one held at its places.
  std::vector<double> longer(2 * needed);
  for (std::size_t i = 0; i < needed; ++i) {
    longer[i] = longer[i + needed] = source_(generator_);
  }
  const std::uint64_t newest = kFirstSample + frame_;
  for (std::uint64_t kept = 0; kept < historySize_; ++kept) {
    const std::uint64_t sample = newest - 1 - kept;
    const std::size_t at = sample & (needed - 1);
    longer[at] = longer[at + needed] = history_[sample & (historySize_ - 1)];
  }
  history_ = std::move(longer);
  historySize_ = needed;
}

double SimulatedArraySound::delayBehindNearest(std::size_t channel, double sample) const {
  const PlanePoint source = path_.placeAt((sample - static_cast<double>(pathStart_)) / rate_);
  double nearest = planeDistance(source, places_[0]);
  for (std::size_t c = 1; c < places_.size(); ++c) {
    nearest = std::min(nearest, planeDistance(source, places_[c]));
  }
  const double samples =
      (planeDistance(source, places_[channel]) - nearest) / speedOfSound_ * rate_;
  return samples > 0.0 ? std::min(samples, longestDelay_) : 0.0;
}

void SimulatedArraySound::delaysAt(std::uint64_t frame, std::vector<double> &delays) const {
  // The sound a channel hears at `frame` left the source when it was where its distance
  // then gives that delay: found by going back from the frame, each step nearer by the
  // source's speed over the speed of sound, so a few steps leave a millionth of a sample.
  // The nearest transducer hears at `frame` what the source made half the taps before.
  const double heard = static_cast<double>(frame) - static_cast<double>(kHalfTaps);
  for (std::size_t c = 0; c < places_.size(); ++c) {
    double delay = delayBehindNearest(c, heard);
    for (int step = 0; step < kMostDelaySteps; ++step) {
      const double next = delayBehindNearest(c, heard - delay);
      const bool settled = std::abs(next - delay) < kSettledDelay;
      delay = next;
      if (settled) {
        break;
      }
    }
    delays[c] = delay;
  }
}

void SimulatedArraySound::restartDelays() {
  stepStart_ = frame_;
  delaysAt(stepStart_, delaysFrom_);
  delaysAt(stepStart_ + kStepFrames, delaysTo_);
}

void SimulatedArraySound::stepDelays() {
  stepStart_ += kStepFrames;
  std::swap(delaysFrom_, delaysTo_);
  delaysAt(stepStart_ + kStepFrames, delaysTo_);
}

void SimulatedArraySound::make(std::span<std::int16_t> interleaved) {
  const std::size_t channels = places_.size();
  if (channels == 0) {
    return;
  }
  const std::size_t frames = interleaved.size() / channels;
  const std::uint64_t mask = historySize_ - 1;
  for (std::size_t f = 0; f < frames; ++f, ++frame_) {
    if (frame_ >= stepStart_ + kStepFrames) {
      stepDelays();
    }
    const std::uint64_t newest = kFirstSample + frame_;
    const std::size_t written = newest & mask;
    history_[written] = history_[written + historySize_] = source_(generator_);
    const double along = static_cast<double>(frame_ - stepStart_) / kStepFrames;
    for (std::size_t c = 0; c < channels; ++c) {
      const double delay = delaysFrom_[c] + along * (delaysTo_[c] - delaysFrom_[c]);
      const double whole = std::floor(delay);
      const double part = delay - whole;
      // The reading lies half the taps behind the newest sample, so that every tap has been
      // made, and the delay further back.
      std::uint64_t before = newest - kHalfTaps - static_cast<std::uint64_t>(whole);
      double fraction = 0.0;
      if (part > 0.0) {
        --before;
        fraction = 1.0 - part;
      }
      const double *taps = &history_[(before - (kHalfTaps - 1)) & mask];
      interleaved[f * channels + c] = roundToInt16(reader_.at(taps, fraction) + noise_(generator_));
    }
  }
  if (frames > 0) {
    const double newest = static_cast<double>(frame_ - 1) - static_cast<double>(kHalfTaps);
    sourcePlace_ = path_.placeAt((newest - static_cast<double>(pathStart_)) / rate_);
  }
}

} // namespace bs
