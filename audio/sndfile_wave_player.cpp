#include "audio/sndfile_wave_player.h"

#include "base/rounding.h"

#include <sndfile.h>

#include <algorithm>
#include <filesystem>

namespace bs {

namespace {

constexpr std::size_t kStereoFrameBytes = 4;
// A floating-point sample of 1.0 is 16-bit full scale.
constexpr double kFullScale = 32768.0;
// The file is read this many buffers at a time: fewer, larger reads.
constexpr std::size_t kBuffersReadAhead = 16;
// Samples of a file that is not 16-bit stereo read in one call, whatever its channel count:
// a file of hundreds of channels is read in shorter runs, not into a scratch of hundreds of
// megabytes.
constexpr std::size_t kScratchSamples = 16384;

// libsndfile's own words for why the last call on `file` (or the last open) failed.
std::string reasonOf(SNDFILE *file) {
  std::string reason = sf_strerror(file);
  while (!reason.empty() &&
         (reason.back() == '.' || reason.back() == ' ' || reason.back() == '\n')) {
    reason.pop_back();
  }
  return reason;
}

constexpr const char *kNoChannels = "the file holds no sound channels";

} // namespace

std::variant<SoundFileLength, std::string> surveySoundFile(const std::string &name) {
  SF_INFO info{};
  SNDFILE *file = sf_open(name.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    return reasonOf(nullptr);
  }
  sf_close(file);
  if (info.channels < 1 || info.samplerate < 1) {
    return std::string(kNoChannels);
  }
  return SoundFileLength{info.frames, info.samplerate};
}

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
    lastError_ = kNoChannels;
    stop();
    return false;
  }
  // Samples beyond full scale in a floating-point file are clipped, not wrapped around.
  sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  channels_ = info.channels;
  sampleRate_ = info.samplerate;
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  floatingPoint_ = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
  lastError_.clear();
  std::error_code ignored;
  bytesAtOpen_ = std::filesystem::file_size(name_, ignored);
  return true;
}

bool SndfileWavePlayer::cutShortWhilePlaying() const {
  // A file deleted while it plays is read to its end through the open file; only one that
  // lost bytes ends early.
  std::error_code error;
  const std::uintmax_t bytesNow = std::filesystem::file_size(name_, error);
  return !error && bytesAtOpen_ != static_cast<std::uintmax_t>(-1) && bytesNow < bytesAtOpen_;
}

bool SndfileWavePlayer::start() {
  stop();
  framesPlayed_ = 0;
  framesRead_ = 0;
  aheadFrames_ = 0;
  aheadPos_ = 0;
  readEnded_ = false;
  if (!open()) {
    return false;
  }
  const std::size_t frames = framesPerBuffer_ * kBuffersReadAhead;
  ahead_.resize(2 * frames);
  const auto channels = static_cast<std::size_t>(channels_);
  scratchFrames_ = std::clamp<std::size_t>(kScratchSamples / channels, 1, frames);
  if (floatingPoint_) {
    realFrames_.resize(scratchFrames_ * channels);
  } else if (channels_ != 2) {
    shortFrames_.resize(scratchFrames_ * channels);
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
  if (aheadPos_ == aheadFrames_ && !readAhead()) {
    stop();
    buffer.resize(0);
    return false;
  }
  const std::size_t frames = std::min(framesPerBuffer_, aheadFrames_ - aheadPos_);
  buffer.resize(frames * kStereoFrameBytes);
  std::copy_n(ahead_.begin() + static_cast<std::ptrdiff_t>(2 * aheadPos_), 2 * frames,
              buffer.samples().begin());
  aheadPos_ += frames;
  framesPlayed_ += static_cast<std::int64_t>(frames);
  return true;
}

bool SndfileWavePlayer::readAhead() {
  if (readEnded_) {
    return false;
  }
  const auto wanted = static_cast<sf_count_t>(ahead_.size() / 2);
  const sf_count_t frames = readFrames(wanted);
  framesRead_ += frames;
  if (frames < wanted) {
    readEnded_ = true;
    if (sf_error(file_) != SF_ERR_NO_ERROR) {
      lastError_ =
          "reading failed after " + std::to_string(framesRead_) + " frames: " + reasonOf(file_);
    } else if (cutShortWhilePlaying()) {
      lastError_ = "the file was cut short while it played, after " + std::to_string(framesRead_) +
                   " frames";
    }
  }
  aheadFrames_ = static_cast<std::size_t>(frames);
  aheadPos_ = 0;
  return frames > 0;
}

std::int64_t SndfileWavePlayer::readFrames(std::int64_t frames) {
  if (channels_ == 2 && !floatingPoint_) {
    return std::max<sf_count_t>(sf_readf_short(file_, ahead_.data(), frames), 0);
  }
  std::int64_t done = 0;
  while (done < frames) {
    const auto wanted = std::min(frames - done, static_cast<std::int64_t>(scratchFrames_));
    const std::int64_t read = readScratch(wanted, static_cast<std::size_t>(done));
    done += read;
    if (read < wanted) {
      break;
    }
  }
  return done;
}

std::int64_t SndfileWavePlayer::readScratch(std::int64_t frames, std::size_t aheadFrame) {
  const auto stride = static_cast<std::size_t>(channels_);
  const std::size_t right = channels_ == 1 ? 0 : 1;
  std::int16_t *out = ahead_.data() + 2 * aheadFrame;
  const auto spread = [&](const auto &read, std::int64_t count, auto convert) {
    for (std::size_t f = 0; f < static_cast<std::size_t>(count); ++f) {
      out[2 * f] = convert(read[f * stride]);
      out[2 * f + 1] = convert(read[f * stride + right]);
    }
  };
  if (floatingPoint_) {
    frames = std::max<sf_count_t>(sf_readf_double(file_, realFrames_.data(), frames), 0);
    spread(realFrames_, frames, [](double v) { return roundToInt16(v * kFullScale); });
  } else {
    frames = std::max<sf_count_t>(sf_readf_short(file_, shortFrames_.data(), frames), 0);
    spread(shortFrames_, frames, [](std::int16_t v) { return v; });
  }
  return frames;
}

} // namespace bs
