#pragma once

#include "base/stream_buffer.h"

#include <cstdint>

namespace bs {

class BandFilter {
public:
  virtual ~BandFilter() = default;
  virtual double gain() const = 0;
  virtual void setGain(double gainDb) = 0;
};

// The band list of the equalizer: a lay-out is a run of addBand calls in band order, and
// item(i) reaches band i of the latest lay-out.
class BandList {
public:
  virtual ~BandList() = default;
  virtual void addBand(double lowHz, double highHz, double gainDb) = 0;
  virtual BandFilter &item(std::int32_t index) = 0;
  virtual std::int32_t count() const = 0;
};

// Band equalizer of the live stream: 16-bit stereo in, 16-bit stereo out, in place.
class Equalizer {
public:
  virtual ~Equalizer() = default;
  virtual BandList &filters() = 0;
  virtual bool enabled() const = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual void process(StreamBuffer &buffer) = 0;
  // The rate of the stream, samples per second; the bands' filters are designed for it.
  virtual void setSampleRate(std::int32_t /*rate*/) {}
};

} // namespace bs
