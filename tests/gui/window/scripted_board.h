#pragma once

#include "audio/queued_capture_device.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bs::test {

// A sound board the test plays by hand, through the same queue as a real one: the test
// delivers frames as the audio side would, and the board can refuse to open or vanish in
// the middle of a capture. Frame n carries n in its two samples (low 16 bits left, high
// right), so a recording shows any frame lost, doubled or out of place.
class ScriptedBoard final : public QueuedCaptureDevice {
public:
  std::string name() const override { return "Scripted board"; }

  // The next starts fail with `reason`; an empty reason lets them succeed again.
  void refuseToOpen(std::string reason) { refusal_ = std::move(reason); }

  // Delivers the next `frames` frames since the start of capture.
  void deliver(std::size_t frames) {
    std::vector<std::int16_t> samples(2 * frames);
    for (std::size_t i = 0; i < frames; ++i, ++delivered_) {
      samples[2 * i] = leftOf(delivered_);
      samples[2 * i + 1] = rightOf(delivered_);
    }
    if (queue_ != nullptr) {
      queue_->push(samples);
    }
  }

  // The board is gone, as when it is unplugged: the audio side says why and delivers no more.
  void vanish(const char *reason) { reportSourceFailure(reason); }

  std::uint64_t delivered() const { return delivered_; }

  static std::int16_t leftOf(std::uint64_t frame) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(frame & 0xFFFF));
  }
  static std::int16_t rightOf(std::uint64_t frame) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((frame >> 16) & 0xFFFF));
  }

protected:
  bool openSource(FrameQueue &queue, std::string &error) override {
    if (!refusal_.empty()) {
      error = refusal_;
      return false;
    }
    queue_ = &queue;
    delivered_ = 0;
    return true;
  }
  void closeSource() override { queue_ = nullptr; }

private:
  std::string refusal_;
  FrameQueue *queue_ = nullptr;
  std::uint64_t delivered_ = 0;
};

// True when `samples` are frames first, first + 1, ... of a ScriptedBoard.
inline bool areFramesFrom(const std::vector<std::int16_t> &samples, std::uint64_t first) {
  for (std::size_t i = 0; 2 * i + 1 < samples.size(); ++i) {
    if (samples[2 * i] != ScriptedBoard::leftOf(first + i) ||
        samples[2 * i + 1] != ScriptedBoard::rightOf(first + i)) {
      return false;
    }
  }
  return samples.size() % 2 == 0;
}

} // namespace bs::test
