#pragma once

#include "base/stream_buffer.h"
#include "base/wave_format.h"

#include <cstdint>
#include <span>

namespace bs {

// Spectrum display on the live chain ahead of the equalizer. Its data are fftLength()
// signed 16-bit values: pairs (real, imaginary) for bins 0 to fftLength() / 2 - 1.
class Spectrum {
public:
  virtual ~Spectrum() = default;
  virtual std::int32_t sampleRate() const = 0;
  virtual std::int32_t fftLength() const = 0;
  virtual std::span<const std::int16_t> data() const = 0;
  virtual void feed(const StreamBuffer &buffer) = 0;
  // The rate of the stream, samples per second, which sampleRate() then reports.
  virtual void setSampleRate(std::int32_t /*rate*/) {}
};

// Scrolling spectrogram fed with copies of the buffers' samples.
class Spectrogram {
public:
  virtual ~Spectrogram() = default;
  virtual void setMode(ChannelMode mode) = 0;
  virtual void setChannel(ChannelChoice channel) = 0;
  virtual void setSampleRate(std::int32_t rate) = 0;
  virtual void setFftLength(std::int32_t length) = 0;
  virtual std::int32_t zoom() const = 0;
  virtual void setZoom(std::int32_t zoom) = 0;
  // Reads the samples during the call only.
  virtual void feedPcm(std::span<const std::int16_t> samples) = 0;
};

class LevelMeter {
public:
  virtual ~LevelMeter() = default;
  virtual void setChannel(ChannelChoice channel) = 0;
  virtual void setMode(ChannelMode mode) = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual void feed(const StreamBuffer &buffer) = 0;
};

// A graph of one plot. Empty values are NaN and are left out of the drawing.
class Graph {
public:
  virtual ~Graph() = default;
  virtual void plotPairs(std::span<const double> x, std::span<const double> y) = 0;
  virtual void plotValues(std::span<const double> y) = 0;
};

// An indicator light: true lit, false dark.
class Indicator {
public:
  virtual ~Indicator() = default;
  virtual void setValue(bool lit) = 0;
  virtual bool value() const = 0;
};

} // namespace bs
