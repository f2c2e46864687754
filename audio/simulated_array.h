#pragma once

#include "audio/fractional_delay.h"
#include "base/plane.h"

#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace bs {

// The sound an array of transducers hears from one source moving along a path over the
// plane, made frame by frame: broadband noise from the source reaches each transducer with
// the delay that its distance from the source's place, at the moment the sound left it,
// gives (a spherical wave, so near and far sources alike are right, and every group's delays
// for one sound point at the one place the source made it), read between samples
// band-limited, plus weaker noise of its own in each channel. The delay common to every
// channel, that of the nearest transducer, is left out: the channels start at once, the
// nearest hears the source where it is, and only the differences between the channels, which
// the places bound, are kept in the source's history.
class SimulatedArraySound {
public:
  // What each channel hears: the source and its own noise, as RMS in sample units.
  static constexpr double kSourceRms = 3000.0;
  static constexpr double kNoiseRms = 300.0;
  // Delays between channels are kept up to this; places further apart hear a shorter one.
  static constexpr double kLongestSpreadSeconds = 10.0;

  // One channel per place, in their order.
  SimulatedArraySound(std::int32_t rate, std::vector<PlanePoint> places, double speedOfSound,
                      SourcePath path, std::uint32_t seed = 20261216);

  std::size_t channels() const { return places_.size(); }
  // New places for the same channels, and the speed of sound, from the next frame.
  void setArray(std::vector<PlanePoint> places, double speedOfSound);
  // The source starts along `path` from its first place at the next frame.
  void setPath(SourcePath path);

  // Fills `interleaved` with its whole frames.
  void make(std::span<std::int16_t> interleaved);
  // Where the source was at the newest frame made: where it made the sound the nearest
  // transducer hears in it.
  PlanePoint sourcePlace() const { return sourcePlace_; }
  // Samples of the source kept for the channels' delays.
  std::size_t historySamples() const { return historySize_; }

private:
  void sizeHistory();
  // How long after the nearest transducer `channel` hears the sound the source makes at
  // `sample` (counted in frames), in samples.
  double delayBehindNearest(std::size_t channel, double sample) const;
  // Each channel's delay behind the nearest transducer for the sound it hears at `frame`.
  void delaysAt(std::uint64_t frame, std::vector<double> &delays) const;
  void restartDelays();
  void stepDelays();

  std::int32_t rate_;
  std::vector<PlanePoint> places_;
  double speedOfSound_;
  PathLookup path_;
  std::uint64_t pathStart_ = 0;
  FractionalDelay reader_;
  std::mt19937 generator_;
  std::normal_distribution<double> source_;
  std::normal_distribution<double> noise_;
  // The source's samples, each kept twice, at i and i + historySize_, so a reading's taps lie
  // side by side wherever it falls.
  std::vector<double> history_;
  std::size_t historySize_ = 0;
  double longestDelay_ = 0.0;
  std::uint64_t frame_ = 0;
  // The delays at the start and the end of the current step, followed between them by
  // straight lines: they change far too slowly for that to matter.
  std::vector<double> delaysFrom_;
  std::vector<double> delaysTo_;
  std::uint64_t stepStart_ = 0;
  PlanePoint sourcePlace_;
};

} // namespace bs
