#pragma once

#include "base/capture_device.h"

#include <cstdint>
#include <string>

namespace bs::test {

// Stands in for the sound board: a running flag, a rate and a buffer size.
class SteadyCapture final : public CaptureDevice {
public:
  std::int32_t sampleRate() const override { return rate; }
  void setSampleRate(std::int32_t value) override { rate = value; }
  ChannelMode mode() const override { return ChannelMode::Stereo; }
  WaveFormat waveFormat() const override { return {rate, 2, 16}; }
  std::int32_t bufferSize() const override { return 4096; }
  std::uint32_t state() const override { return running_ ? kRunningFlag : 0; }
  void start() override { running_ = true; }
  void stop() override { running_ = false; }
  bool nextBuffer(StreamBuffer &) override { return false; }
  std::uint64_t droppedFrames() const override { return 0; }
  std::string name() const override { return "steady"; }
  std::string lastError() const override { return {}; }

  std::int32_t rate = 44100;

private:
  bool running_ = false;
};

} // namespace bs::test
