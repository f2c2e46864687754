#include "audio/frame_queue.h"

#include <algorithm>

namespace bs {

namespace {
// Gaps are rare; a full gap list merges the next loss into the count alone.
constexpr std::size_t kGapCapacity = 4096;
} // namespace

FrameQueue::FrameQueue(std::size_t capacityFrames, std::size_t channels)
    : capacityFrames_(capacityFrames), channels_(std::max<std::size_t>(channels, 1)),
      samples_(capacityFrames * channels_), gaps_(kGapCapacity) {}

void FrameQueue::push(std::span<const std::int16_t> interleaved) {
  const std::size_t frames = interleaved.size() / channels_;
  const std::size_t room = samples_.write_available() / channels_;
  const std::size_t taken = std::min(frames, room);
  samples_.push(interleaved.data(), taken * channels_);
  producedFrames_ += taken;
  const std::size_t lost = frames - taken;
  if (lost > 0) {
    // Without room to remember the gap, the stream closes up over it instead.
    if (gaps_.push(FrameGap{producedFrames_, lost})) {
      producedFrames_ += lost;
    }
    dropped_.fetch_add(lost, std::memory_order_relaxed);
  }
}

bool FrameQueue::pop(std::span<std::int16_t> out, std::vector<FrameGap> &gaps) {
  const std::size_t wanted = out.size() / channels_ * channels_;
  if (staging_.size() != wanted) {
    staging_.assign(wanted, 0); // only when the buffer size changes
    stagingFill_ = 0;
  }
  fillStaging(gaps);
  if (stagingFill_ < wanted) {
    return false;
  }
  std::copy(staging_.begin(), staging_.end(), out.begin());
  stagingFill_ = 0;
  return true;
}

std::size_t FrameQueue::fillStaging(std::vector<FrameGap> &gaps) {
  while (stagingFill_ < staging_.size()) {
    if (pendingSilence_ > 0) {
      const auto frames = static_cast<std::size_t>(
          std::min<std::uint64_t>(pendingSilence_, (staging_.size() - stagingFill_) / channels_));
      std::fill_n(staging_.begin() + static_cast<std::ptrdiff_t>(stagingFill_), frames * channels_,
                  0);
      stagingFill_ += frames * channels_;
      pendingSilence_ -= frames;
      consumedFrames_ += frames;
      continue;
    }
    if (!havePendingGap_ && gaps_.pop(pendingGap_)) {
      havePendingGap_ = true;
    }
    if (havePendingGap_ && pendingGap_.atFrame == consumedFrames_) {
      gaps.push_back(pendingGap_);
      pendingSilence_ = pendingGap_.frames;
      havePendingGap_ = false;
      continue;
    }
    std::size_t frames = (staging_.size() - stagingFill_) / channels_;
    if (havePendingGap_) {
      frames = static_cast<std::size_t>(
          std::min<std::uint64_t>(frames, pendingGap_.atFrame - consumedFrames_));
    }
    frames = std::min(frames, samples_.read_available() / channels_);
    if (frames == 0) {
      break;
    }
    samples_.pop(staging_.data() + stagingFill_, frames * channels_);
    stagingFill_ += frames * channels_;
    consumedFrames_ += frames;
  }
  return stagingFill_;
}

} // namespace bs
