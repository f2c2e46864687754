#pragma once

#include "audio/sndfile_frame_reader.h"
#include "base/wave_files.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace bs {

// What a look at a sound file's header tells: its length in frames, its rate and its channels.
struct SoundFileLength {
  std::int64_t frames = 0;
  std::int32_t sampleRate = 0;
  int channels = 0;
};

// Opens a file as the player does and closes it again: its length, or libsndfile's reason
// why the player could not play it.
std::variant<SoundFileLength, std::string> surveySoundFile(const std::string &name);

// Plays any file that libsndfile reads as 16-bit stereo stream buffers: a mono file is
// doubled into both channels, a file of more than two channels gives its first two, and
// every sample format is converted to 16 bits as SndfileFrameReader reads it.
// Buffers come as fast as they are asked for; pacing them is the caller's business.
class SndfileWavePlayer final : public WavePlayer {
public:
  static constexpr std::size_t kDefaultBufferBytes = 4096;

  explicit SndfileWavePlayer(std::size_t bufferBytes = kDefaultBufferBytes);
  ~SndfileWavePlayer() override;
  SndfileWavePlayer(const SndfileWavePlayer &) = delete;
  SndfileWavePlayer &operator=(const SndfileWavePlayer &) = delete;

  // Stops any playback and reads the new file's channel count and rate (0 when it cannot
  // be opened; start() then tells why).
  void setFileName(const std::string &name) override;
  std::string fileName() const override { return name_; }
  ChannelMode mode() const override;
  std::int32_t sampleRate() const override { return sampleRate_; }
  std::int64_t lengthFrames() const override { return lengthFrames_; }
  std::optional<LocalTime> statedStart() const override { return reader_.statedStart(); }
  bool start() override;
  void stop() override;
  bool playing() const override { return reader_.isOpen(); }
  // At most bufferBytes of whole stereo frames, all buffers but the last full. After the last
  // one, false with an empty lastError() at the end of the file, or with the reason when
  // reading failed, the file was cut short while it played or it ends before the frames its
  // header promised; the frames read before are delivered first.
  bool nextBuffer(StreamBuffer &buffer) override;
  std::string lastError() const override { return lastError_; }
  int channels() const override { return channels_; }
  void keepAllChannels(bool keep) override { keepAll_ = keep; }
  std::span<const std::int16_t> allChannels() const override { return allChannels_; }

  // Up to stereo.size() / 2 frames as 16-bit stereo, read straight into `stereo`: for a
  // caller that takes the file in pieces as large as it likes rather than buffer by buffer
  // (the two are not mixed). Fewer frames than asked for only at the end of the file, after
  // which lastError() tells, as after nextBuffer()'s last buffer, whether it ended early.
  std::size_t read(std::span<std::int16_t> stereo);

  // Whether the file's stereo frames can also be read by their place, as a plain 16-bit
  // stereo wave file's can (SndfileFrameReader::readsByPosition).
  bool readsByPosition() const { return reader_.readsByPosition(); }
  // Up to stereo.size() / 2 frames from frame `first` on, by their place, on any thread at
  // once and beside read(); see SndfileFrameReader::readAt.
  std::size_t readAt(std::int64_t first, std::span<std::int16_t> stereo) const {
    return static_cast<std::size_t>(reader_.readAt(first, stereo));
  }
  // Goes on from frame `frame` with read(), as if the frames before had been delivered;
  // false when the file cannot be read from there.
  bool seek(std::int64_t frame);

  // Frames delivered since start().
  std::int64_t framesPlayed() const { return framesPlayed_; }

private:
  bool open();
  bool readAhead();
  // A read that gave fewer frames than `wanted` ends the reading, with the reader's reason
  // when the file ended early.
  void noteRead(std::int64_t frames, std::int64_t wanted);
  // Reads up to `frames` frames into `out` as 16-bit stereo; returns how many it read.
  std::int64_t readFrames(std::int16_t *out, std::int64_t frames);
  // One read of at most scratchFrames_ frames of another channel count, made stereo into
  // `out`.
  std::int64_t readScratch(std::int16_t *out, std::int64_t frames);
  // Reads up to `frames` frames of every channel into aheadAll_, and their stereo into `out`.
  std::int64_t readAllChannels(std::int16_t *out, std::int64_t frames);
  // The first two channels of `frames` frames of `all`, or the one doubled, into `out`.
  void makeStereo(const std::int16_t *all, std::int16_t *out, std::size_t frames) const;

  std::size_t framesPerBuffer_;
  std::string name_;
  SndfileFrameReader reader_;
  int channels_ = 0;
  std::int32_t sampleRate_ = 0;
  std::int64_t lengthFrames_ = 0;
  std::int64_t framesPlayed_ = 0;
  bool readEnded_ = false;
  // Stereo frames read from the file and not yet delivered: aheadPos_ to aheadFrames_.
  std::vector<std::int16_t> ahead_;
  std::size_t aheadFrames_ = 0;
  std::size_t aheadPos_ = 0;
  std::string lastError_;
  // Frames of a file that is not stereo, as read, before they are made so; at most
  // scratchFrames_ at a time.
  std::size_t scratchFrames_ = 0;
  std::vector<std::int16_t> shortFrames_;
  // Every channel of the frames read ahead, when they are kept and the file is not stereo,
  // and those of the last buffer.
  bool keepAll_ = false;
  std::vector<std::int16_t> aheadAll_;
  std::span<const std::int16_t> allChannels_;
};

} // namespace bs
