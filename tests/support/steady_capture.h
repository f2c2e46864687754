#pragma once

#include "base/capture_device.h"

#include <cstdint>
#include <deque>
#include <string>

namespace bs::test {

// Stands in for the sound board: a running flag, a rate, a buffer size, and the buffers put
// in `waiting`, delivered while it runs.
class SteadyCapture final : public CaptureDevice {
public:
  std::int32_t sampleRate() const override { return rate; }
  void setSampleRate(std::int32_t value) override { rate = value; }
  ChannelMode mode() const override { return ChannelMode::Stereo; }
  std::int16_t channels() const override { return channelCount; }
  void setChannels(std::int16_t count) override {
    if (!stereoOnly) {
      channelCount = count;
    }
  }
  WaveFormat waveFormat() const override { return {rate, channelCount, 16}; }
  std::int32_t bufferSize() const override { return 1024 * 2 * channelCount; }
  std::uint32_t state() const override { return running_ ? kRunningFlag : 0; }
  void start() override {
    running_ = true;
    if (captureStarted) {
      captureStarted();
    }
  }
  void stop() override {
    if (running_) {
      running_ = false;
      if (captureStopped) {
        captureStopped();
      }
    }
  }
  bool nextBuffer(StreamBuffer &buffer) override {
    if (waiting.empty()) {
      return false;
    }
    buffer = std::move(waiting.front());
    waiting.pop_front();
    return true;
  }
  std::uint64_t droppedFrames() const override { return 0; }
  std::string name() const override { return "steady"; }
  std::string lastError() const override { return lastError_; }

  // The board stops by itself, for `reason`.
  void failWith(const std::string &reason) {
    lastError_ = reason;
    stop();
  }

  std::int32_t rate = 44100;
  std::int16_t channelCount = 2;
  // A board that captures two channels whatever it is asked.
  bool stereoOnly = false;
  std::deque<StreamBuffer> waiting;

private:
  bool running_ = false;
  std::string lastError_;
};

} // namespace bs::test
