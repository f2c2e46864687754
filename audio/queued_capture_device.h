#pragma once

#include "audio/frame_queue.h"
#include "base/capture_device.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace bs {

// What every capture device here shares: 16-bit frames of channels() channels arrive on
// another thread into a FrameQueue, and the window thread takes them as stream buffers.
// Subclasses open and close the actual source.
class QueuedCaptureDevice : public CaptureDevice {
public:
  static constexpr std::int32_t kBufferFrames = 1024;
  static constexpr double kDefaultQueueSeconds = 10.0;

  std::int32_t sampleRate() const override { return sampleRate_; }
  void setSampleRate(std::int32_t rate) override { sampleRate_ = rate; }
  ChannelMode mode() const override { return ChannelMode::Stereo; }
  // The running stream's channels; while stopped, those the next start asks for.
  std::int16_t channels() const override { return running_ ? streamChannels_ : askedChannels_; }
  void setChannels(std::int16_t channels) override { askedChannels_ = channels; }
  WaveFormat waveFormat() const override { return WaveFormat{sampleRate_, channels(), 16}; }
  std::int32_t bufferSize() const override { return kBufferFrames * 2 * channels(); }
  std::uint32_t state() const override { return running_ ? kRunningFlag : 0u; }

  void start() override;
  void stop() override;
  bool nextBuffer(StreamBuffer &buffer) override;
  std::uint64_t droppedFrames() const override;
  std::string lastError() const override { return lastError_; }

  // How many seconds of sound the queue holds while the window thread is busy.
  void setQueueSeconds(double seconds) { queueSeconds_ = seconds; }

protected:
  QueuedCaptureDevice() = default;

  // Opens and starts the source, which then pushes frames of queue.channels() channels into
  // `queue`; false with a reason.
  virtual bool openSource(FrameQueue &queue, std::string &error) = 0;
  virtual void closeSource() = 0;

  // Called on the window thread before each buffer is taken: a chance to notice a source
  // that went quiet.
  virtual void watchSource() {}
  // May be called from the audio side when the source stops delivering on its own, after
  // its last frames are pushed: the window thread takes the whole buffers still queued, then
  // capture stops with `reason`.
  void reportSourceFailure(const char *reason);

private:
  void stopWithReason(const std::string &reason);

  std::int32_t sampleRate_ = 44100;
  std::int16_t askedChannels_ = 2;
  std::int16_t streamChannels_ = 2;
  double queueSeconds_ = kDefaultQueueSeconds;
  bool running_ = false;
  std::string lastError_;
  std::unique_ptr<FrameQueue> queue_;
  std::uint64_t droppedAtStop_ = 0;
  std::vector<FrameGap> gaps_;
  std::atomic<const char *> sourceFailure_{nullptr};
};

} // namespace bs
