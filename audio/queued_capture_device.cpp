#include "audio/queued_capture_device.h"

#include <algorithm>
#include <cmath>

namespace bs {

void QueuedCaptureDevice::start() {
  if (running_) {
    return;
  }
  if (sampleRate_ <= 0) {
    lastError_ = "the digitizing rate must be above 0";
    return;
  }
  if (askedChannels_ < 2 || askedChannels_ > kMostCaptureChannels) {
    lastError_ = "capture takes 2 to " + std::to_string(kMostCaptureChannels) + " channels, not " +
                 std::to_string(askedChannels_);
    return;
  }
  streamChannels_ = askedChannels_;
  const auto capacity =
      static_cast<std::size_t>(std::ceil(queueSeconds_ * static_cast<double>(sampleRate_)));
  queue_ = std::make_unique<FrameQueue>(std::max<std::size_t>(capacity, 1),
                                        static_cast<std::size_t>(streamChannels_));
  sourceFailure_.store(nullptr);
  std::string error;
  if (!openSource(*queue_, error)) {
    lastError_ = error;
    queue_.reset();
    return;
  }
  lastError_.clear();
  running_ = true;
  if (captureStarted) {
    captureStarted();
  }
}

void QueuedCaptureDevice::stop() { stopWithReason({}); }

void QueuedCaptureDevice::stopWithReason(const std::string &reason) {
  if (!running_) {
    return;
  }
  closeSource();
  if (queue_) {
    droppedAtStop_ = queue_->droppedFrames();
  }
  queue_.reset();
  running_ = false;
  if (!reason.empty()) {
    lastError_ = reason;
  }
  if (captureStopped) {
    captureStopped();
  }
}

void QueuedCaptureDevice::reportSourceFailure(const char *reason) { sourceFailure_.store(reason); }

bool QueuedCaptureDevice::nextBuffer(StreamBuffer &buffer) {
  if (!running_) {
    return false;
  }
  watchSource();
  // Read before the queue: every frame the source pushed before it failed is then in sight,
  // and the sound captured up to the failure is delivered before the stop is reported.
  const char *failure = sourceFailure_.load();
  buffer.resize(static_cast<std::size_t>(bufferSize()));
  gaps_.clear();
  const bool full = queue_->pop(buffer.samples(), gaps_);
  if (framesDropped) {
    for (const FrameGap &gap : gaps_) {
      framesDropped(gap.atFrame, gap.frames);
    }
  }
  if (!full && failure != nullptr) {
    stopWithReason(failure);
  }
  return full;
}

std::uint64_t QueuedCaptureDevice::droppedFrames() const {
  return queue_ ? queue_->droppedFrames() : droppedAtStop_;
}

} // namespace bs
