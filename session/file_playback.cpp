#include "session/file_playback.h"

#include "recording/file_naming.h"

namespace bs {

namespace {

// The player delivers 16-bit stereo frames whatever the file holds.
constexpr std::int64_t kPlayedFrameBytes = 4;

} // namespace

bool FilePlayback::start(const std::string &fileName) {
  framesPlayed_ = 0;
  player_.setFileName(fileName);
  startUtc_.reset();
  if (!player_.start()) {
    return false;
  }
  startUtc_ = statedStartUtc(player_, fileName);
  return true;
}

std::optional<UtcTime> statedStartUtc(const WavePlayer &player, const std::string &fileName) {
  return startUtcOf(player.statedStart(), fileName);
}

bool FilePlayback::playNext(const std::function<void(const StreamBuffer &)> &heard) {
  if (!player_.nextBuffer(buffer_)) {
    return false;
  }
  const std::int64_t framesBefore = framesPlayed_;
  framesPlayed_ += static_cast<std::int64_t>(buffer_.byteCount()) / kPlayedFrameBytes;
  if (heard) {
    heard(buffer_);
  }
  // Only buffers that hold data are analysed.
  if (!buffer_.empty()) {
    analysis_.take(buffer_, framesBefore);
  }
  return true;
}

} // namespace bs
