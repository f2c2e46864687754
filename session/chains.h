#pragma once

#include "base/displays.h"
#include "base/stream_buffer.h"
#include "dsp/equalizer.h"

#include <array>
#include <functional>

namespace bs {

// The live chain, fixed by the window's design:
//   capture -> Connector2 (feeds the spectrum display) -> equalizer -> RingBuffer2
//   (bufferReady: the live buffer handler) -> Connector1 (feeds both level meters, then
//   bufferPassed: the band power update).
// So the spectrum sees the input ahead of the equalizer and everything else behind it.
class LiveChain {
public:
  LiveChain(Spectrum &spectrum, Equalizer &equalizer, LevelMeter &leftMeter, LevelMeter &rightMeter)
      : spectrum_(spectrum), equalizer_(equalizer), meters_{&leftMeter, &rightMeter} {}

  std::function<void(const StreamBuffer &)> bufferReady;
  std::function<void()> bufferPassed;

  // Runs one captured buffer through the chain; the equalizer works on it in place.
  void push(StreamBuffer &buffer);

private:
  Spectrum &spectrum_;
  Equalizer &equalizer_;
  std::array<LevelMeter *, 2> meters_;
};

// The playback chain: wave player -> RingBuffer (bufferReady: the playback buffer handler).
// Played sound passes no equalizer, spectrum display or level meter, and is never recorded.
class PlaybackChain {
public:
  std::function<void(const StreamBuffer &)> bufferReady;

  void push(const StreamBuffer &buffer);
};

} // namespace bs
