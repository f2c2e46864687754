#pragma once

#include "analysis/form_state.h"
#include "base/stream_buffer.h"

#include <cstdint>
#include <span>

namespace bs {

// What a buffer handler reads from and writes to the window (or the headless station).
class BufferHandlerPort {
public:
  virtual ~BufferHandlerPort() = default;
  // True while a recording takes the live buffers.
  virtual bool saving() const = 0;
  // The recording step; called for live buffers while saving() is true.
  virtual void saveBuffer(const StreamBuffer &buffer) = 0;
  // The samples are valid during the call only.
  virtual void feedSpectrogram(std::span<const std::int16_t> samples) = 0;
  virtual bool stereoInput() const = 0;
  virtual bool correlationOn() const = 0;
  // Runs the correlator over the full block; it empties the block.
  virtual void crossCorrelate() = 0;
  // Shows a channel's RMS (thousands of sample units) and returns what the box then holds,
  // so that the box's own rounding carries into the decibels.
  virtual double showRms(int channel, double rms) = 0;
  virtual void showDecibels(int channel, double decibels) = 0;
};

// Where the live and the playback handler differ.
struct BufferHandlerTraits {
  bool recordsFirst;
};
inline constexpr BufferHandlerTraits kLiveBufferHandler{.recordsFirst = true};
inline constexpr BufferHandlerTraits kPlaybackBufferHandler{.recordsFirst = false};

// Takes every stream buffer as left/right pairs: hands its samples to the spectrogram, fills the
// correlation block while the gate is open (stereo, correlation on, no run in progress),
// starts the correlator once per buffer when the block is full, meters every pair exactly
// once and shows both channels' RMS and decibels. A trailing lone sample or byte is ignored.
class BufferHandler {
public:
  BufferHandler(FormState &state, BufferHandlerPort &port, BufferHandlerTraits traits)
      : state_(state), port_(port), traits_(traits) {}

  void handle(const StreamBuffer &buffer);

private:
  bool gateOpen() const;
  void visitPairs(std::span<const std::int16_t> samples, bool storing);
  void showLevels();

  FormState &state_;
  BufferHandlerPort &port_;
  BufferHandlerTraits traits_;
};

} // namespace bs
