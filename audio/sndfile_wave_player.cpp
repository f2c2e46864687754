#include "audio/sndfile_wave_player.h"

#include <algorithm>

namespace bs {

namespace {

constexpr std::size_t kStereoFrameBytes = 4;
// The file is read this many buffers at a time: fewer, larger reads.
constexpr std::size_t kBuffersReadAhead = 16;
// Samples of a file that is not stereo read in one call, whatever its channel count: a file
// of hundreds of channels is read in shorter runs, not into a scratch of hundreds of megabytes.
constexpr std::size_t kScratchSamples = 16384;

} // namespace

std::variant<SoundFileLength, std::string> surveySoundFile(const std::string &name) {
  SndfileFrameReader reader;
  if (!reader.open(name)) {
    return reader.lastError();
  }
  return SoundFileLength{reader.lengthFrames(), reader.sampleRate(), reader.channels()};
}

SndfileWavePlayer::SndfileWavePlayer(std::size_t bufferBytes)
    : framesPerBuffer_(std::max<std::size_t>(bufferBytes / kStereoFrameBytes, 1)) {}

SndfileWavePlayer::~SndfileWavePlayer() { stop(); }

void SndfileWavePlayer::setFileName(const std::string &name) {
  stop();
  name_ = name;
  channels_ = 0;
  sampleRate_ = 0;
  lengthFrames_ = 0;
  if (open()) {
    stop();
  }
}

ChannelMode SndfileWavePlayer::mode() const {
  return channels_ == 1 ? ChannelMode::Mono : ChannelMode::Stereo;
}

bool SndfileWavePlayer::open() {
  if (!reader_.open(name_)) {
    lastError_ = reader_.lastError();
    return false;
  }
  channels_ = reader_.channels();
  sampleRate_ = reader_.sampleRate();
  lengthFrames_ = reader_.lengthFrames();
  lastError_.clear();
  return true;
}

bool SndfileWavePlayer::start() {
  stop();
  framesPlayed_ = 0;
  aheadFrames_ = 0;
  aheadPos_ = 0;
  readEnded_ = false;
  if (!open()) {
    return false;
  }
  const std::size_t frames = framesPerBuffer_ * kBuffersReadAhead;
  ahead_.resize(2 * frames);
  allChannels_ = {};
  if (channels_ != 2) {
    const auto channels = static_cast<std::size_t>(channels_);
    scratchFrames_ = std::clamp<std::size_t>(kScratchSamples / channels, 1, frames);
    shortFrames_.resize(scratchFrames_ * channels);
    aheadAll_.resize(keepAll_ ? frames * channels : 0);
  }
  return true;
}

void SndfileWavePlayer::stop() { reader_.close(); }

bool SndfileWavePlayer::nextBuffer(StreamBuffer &buffer) {
  if (!reader_.isOpen()) {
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
  if (keepAll_) {
    const auto channels = static_cast<std::size_t>(channels_);
    allChannels_ = channels == 2 ? std::span<const std::int16_t>(ahead_)
                                 : std::span<const std::int16_t>(aheadAll_);
    allChannels_ = allChannels_.subspan(channels * aheadPos_, channels * frames);
  }
  aheadPos_ += frames;
  framesPlayed_ += static_cast<std::int64_t>(frames);
  return true;
}

std::size_t SndfileWavePlayer::read(std::span<std::int16_t> stereo) {
  if (!reader_.isOpen() || readEnded_) {
    return 0;
  }
  const auto wanted = static_cast<std::int64_t>(stereo.size() / 2);
  const std::int64_t frames = readFrames(stereo.data(), wanted);
  noteRead(frames, wanted);
  framesPlayed_ += frames;
  return static_cast<std::size_t>(frames);
}

bool SndfileWavePlayer::seek(std::int64_t frame) {
  if (!reader_.seek(frame)) {
    return false;
  }
  framesPlayed_ = frame;
  readEnded_ = false;
  aheadFrames_ = 0;
  aheadPos_ = 0;
  return true;
}

bool SndfileWavePlayer::readAhead() {
  if (readEnded_) {
    return false;
  }
  const auto wanted = static_cast<std::int64_t>(ahead_.size() / 2);
  const std::int64_t frames = !aheadAll_.empty() ? readAllChannels(ahead_.data(), wanted)
                                                 : readFrames(ahead_.data(), wanted);
  noteRead(frames, wanted);
  aheadFrames_ = static_cast<std::size_t>(frames);
  aheadPos_ = 0;
  return frames > 0;
}

void SndfileWavePlayer::noteRead(std::int64_t frames, std::int64_t wanted) {
  if (frames < wanted) {
    readEnded_ = true;
    lastError_ = reader_.lastError();
  }
}

std::int64_t SndfileWavePlayer::readFrames(std::int16_t *out, std::int64_t frames) {
  if (channels_ == 2) {
    return reader_.read(std::span(out, 2 * static_cast<std::size_t>(frames)));
  }
  std::int64_t done = 0;
  while (done < frames) {
    const auto wanted = std::min(frames - done, static_cast<std::int64_t>(scratchFrames_));
    const std::int64_t read = readScratch(out + 2 * done, wanted);
    done += read;
    if (read < wanted) {
      break;
    }
  }
  return done;
}

std::int64_t SndfileWavePlayer::readScratch(std::int16_t *out, std::int64_t frames) {
  const auto stride = static_cast<std::size_t>(channels_);
  frames = reader_.read(std::span(shortFrames_).first(static_cast<std::size_t>(frames) * stride));
  makeStereo(shortFrames_.data(), out, static_cast<std::size_t>(frames));
  return frames;
}

std::int64_t SndfileWavePlayer::readAllChannels(std::int16_t *out, std::int64_t frames) {
  const auto stride = static_cast<std::size_t>(channels_);
  frames = reader_.read(std::span(aheadAll_).first(static_cast<std::size_t>(frames) * stride));
  makeStereo(aheadAll_.data(), out, static_cast<std::size_t>(frames));
  return frames;
}

void SndfileWavePlayer::makeStereo(const std::int16_t *all, std::int16_t *out,
                                   std::size_t frames) const {
  const auto stride = static_cast<std::size_t>(channels_);
  const std::size_t right = channels_ == 1 ? 0 : 1;
  for (std::size_t f = 0; f < frames; ++f) {
    out[2 * f] = all[f * stride];
    out[2 * f + 1] = all[f * stride + right];
  }
}

} // namespace bs
