#include "kits/audio/sndfile_wave_player.h"

#include <sndfile.h>

#include <algorithm>

namespace bs {

namespace {

constexpr std::size_t kStereoFrameBytes = 4;

// libsndfile's own words for why the last call on `file` (or the last open) failed.
std::string reasonOf(SNDFILE *file) {
  std::string reason = sf_strerror(file);
  while (!reason.empty() &&
         (reason.back() == '.' || reason.back() == ' ' || reason.back() == '\n')) {
    reason.pop_back();
  }
  return reason;
}

} // namespace

SndfileWavePlayer::SndfileWavePlayer(std::size_t bufferBytes)
    : framesPerBuffer_(std::max<std::size_t>(bufferBytes / kStereoFrameBytes, 1)) {}

SndfileWavePlayer::~SndfileWavePlayer() { stop(); }

void SndfileWavePlayer::setFileName(const std::string &name) {
  stop();
  name_ = name;
  channels_ = 0;
  sampleRate_ = 0;
  if (open()) {
    stop();
  }
}

ChannelMode SndfileWavePlayer::mode() const {
  return channels_ == 1 ? ChannelMode::Mono : ChannelMode::Stereo;
}

bool SndfileWavePlayer::open() {
  SF_INFO info{};
  file_ = sf_open(name_.c_str(), SFM_READ, &info);
  if (file_ == nullptr) {
    lastError_ = reasonOf(nullptr);
    return false;
  }
  if (info.channels < 1 || info.samplerate < 1) {
    lastError_ = "the file holds no sound channels";
    stop();
    return false;
  }
  // Samples beyond full scale in a floating-point file are clipped, not wrapped around.
  sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  channels_ = info.channels;
  sampleRate_ = info.samplerate;
  lastError_.clear();
  return true;
}

bool SndfileWavePlayer::start() {
  stop();
  framesPlayed_ = 0;
  if (!open()) {
    return false;
  }
  if (channels_ != 2) {
    fileFrames_.resize(framesPerBuffer_ * static_cast<std::size_t>(channels_));
  }
  return true;
}

void SndfileWavePlayer::stop() {
  if (file_ != nullptr) {
    sf_close(file_);
    file_ = nullptr;
  }
}

bool SndfileWavePlayer::nextBuffer(StreamBuffer &buffer) {
  if (file_ == nullptr) {
    return false;
  }
  buffer.resize(framesPerBuffer_ * kStereoFrameBytes);
  const auto requested = static_cast<std::int64_t>(framesPerBuffer_);
  const std::int64_t frames = readFrames(buffer, requested);
  if (frames < requested && sf_error(file_) != SF_ERR_NO_ERROR) {
    lastError_ = "reading failed after " + std::to_string(framesPlayed_ + frames) +
                 " frames: " + reasonOf(file_);
  }
  if (frames <= 0) {
    stop();
    buffer.resize(0);
    return false;
  }
  buffer.resize(static_cast<std::size_t>(frames) * kStereoFrameBytes);
  framesPlayed_ += frames;
  if (!lastError_.empty()) {
    stop(); // what was read before the failure is still delivered
  }
  return true;
}

std::int64_t SndfileWavePlayer::readFrames(StreamBuffer &buffer, std::int64_t frames) {
  auto stereo = buffer.samples();
  if (channels_ == 2) {
    return std::max<sf_count_t>(sf_readf_short(file_, stereo.data(), frames), 0);
  }
  const sf_count_t got = std::max<sf_count_t>(sf_readf_short(file_, fileFrames_.data(), frames), 0);
  const auto stride = static_cast<std::size_t>(channels_);
  const std::size_t right = channels_ == 1 ? 0 : 1;
  for (std::size_t f = 0; f < static_cast<std::size_t>(got); ++f) {
    stereo[2 * f] = fileFrames_[f * stride];
    stereo[2 * f + 1] = fileFrames_[f * stride + right];
  }
  return got;
}

} // namespace bs
