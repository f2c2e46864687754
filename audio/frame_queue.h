#pragma once

#include <boost/lockfree/spsc_queue.hpp>

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace bs {

// A lost run of frames: where the stream lost it and how many.
struct FrameGap {
  std::uint64_t atFrame = 0;
  std::uint64_t frames = 0;
};

// Hands 16-bit frames of a fixed channel count, interleaved, from the audio thread to the
// window thread without locks.
//
// The producer (a PortAudio callback or the simulated source) only copies frames in; what
// does not fit is counted and remembered as a gap at its place in the stream. The consumer
// puts silence of the same length back at that place, so the stream it reads keeps its
// timing, and reports every gap it filled.
class FrameQueue {
public:
  explicit FrameQueue(std::size_t capacityFrames, std::size_t channels = 2);

  // Audio thread: no lock, no allocation. Whole frames only; samples after the last whole
  // frame are not part of any frame and are left out.
  void push(std::span<const std::int16_t> interleaved);

  // Window thread: fills `out` (whole frames) when that many frames are there; otherwise
  // takes what is there into its own staging and returns false. Gaps filled with silence
  // are appended to `gaps`.
  bool pop(std::span<std::int16_t> out, std::vector<FrameGap> &gaps);

  std::uint64_t droppedFrames() const { return dropped_.load(std::memory_order_relaxed); }
  std::size_t capacityFrames() const { return capacityFrames_; }
  std::size_t channels() const { return channels_; }

private:
  std::size_t fillStaging(std::vector<FrameGap> &gaps);

  std::size_t capacityFrames_;
  std::size_t channels_;
  boost::lockfree::spsc_queue<std::int16_t> samples_;
  boost::lockfree::spsc_queue<FrameGap> gaps_;
  // Producer side.
  std::uint64_t producedFrames_ = 0;
  std::atomic<std::uint64_t> dropped_{0};
  // Consumer side.
  std::uint64_t consumedFrames_ = 0;
  std::uint64_t pendingSilence_ = 0;
  bool havePendingGap_ = false;
  FrameGap pendingGap_;
  std::vector<std::int16_t> staging_;
  std::size_t stagingFill_ = 0;
};

} // namespace bs
