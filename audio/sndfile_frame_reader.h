#pragma once

#include "base/clock_time.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct sf_private_tag;

namespace bs {

// Reads any sound file that libsndfile reads, every channel, as 16-bit samples with the frames
// interleaved. libsndfile converts the whole-number formats; floating-point samples, which it
// would hand over unscaled, are taken with 1.0 as full scale (32768), rounded and clipped,
// never wrapped around. Only a regular file is opened, so a named pipe cannot block it.
class SndfileFrameReader {
public:
  SndfileFrameReader() = default;
  ~SndfileFrameReader();
  SndfileFrameReader(const SndfileFrameReader &) = delete;
  SndfileFrameReader &operator=(const SndfileFrameReader &) = delete;

  // Opens the file from its start; false with lastError() in plain words when it cannot be
  // read as sound.
  bool open(const std::string &path);
  void close();
  bool isOpen() const { return file_ != nullptr; }

  int channels() const { return channels_; }
  std::int32_t sampleRate() const { return sampleRate_; }
  // The frames the header says the file holds.
  std::int64_t lengthFrames() const { return lengthFrames_; }
  std::int64_t framesRead() const { return framesRead_; }
  // The local date and time of the first frame where the header states it (a broadcast
  // wave's origination); none when it does not.
  std::optional<LocalTime> statedStart() const { return statedStart_; }

  // Reads up to samples.size() / channels() whole frames and returns how many it read. Fewer
  // than asked means the reading ended: lastError() is empty at the file's end, or says why
  // (reading failed, the file was cut short while it was read, or it ends before the frames
  // its header promised); the frames read before are delivered.
  std::int64_t read(std::span<std::int16_t> samples);
  std::string lastError() const { return lastError_; }

  // Whether the file holds its frames plainly, as read() gives them: 16-bit stereo PCM from
  // one place on, as a RIFF WAVE or RF64 file does. Such frames can be read by their place.
  bool readsByPosition() const { return plainStereoOffset_ >= 0; }
  // Where readsByPosition(): up to stereo.size() / 2 frames from frame `first` on, read by
  // their place, on any thread at once and beside read(), whose reading stays where it was.
  // Fewer than asked for past the frames of the header, or where the file cannot be read.
  std::int64_t readAt(std::int64_t first, std::span<std::int16_t> stereo) const;
  // Goes on reading from frame `frame`, as if the frames before had been read; false when
  // libsndfile cannot go there.
  bool seek(std::int64_t frame);

private:
  std::int64_t readReal(std::span<std::int16_t> samples, std::int64_t frames);
  std::string endFault() const;

  sf_private_tag *file_ = nullptr;
  int fd_ = -1;
  int channels_ = 0;
  std::int32_t sampleRate_ = 0;
  std::int64_t lengthFrames_ = 0;
  std::int64_t framesRead_ = 0;
  bool floatingPoint_ = false;
  std::uintmax_t bytesAtOpen_ = 0;
  // Where the frames begin, for readAt(); -1 when they cannot be read by their place.
  std::int64_t plainStereoOffset_ = -1;
  // The frames the header promised, when more than the file holds; 0 otherwise.
  std::int64_t framesPromised_ = 0;
  // Floating-point frames as read, before they are made 16-bit.
  std::vector<double> realFrames_;
  std::string lastError_;
  std::optional<LocalTime> statedStart_;
};

} // namespace bs
