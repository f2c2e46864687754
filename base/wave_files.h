#pragma once

#include "base/clock_time.h"
#include "base/stream_buffer.h"
#include "base/wave_format.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace bs {

// The data one RIFF WAVE file can hold: its sizes are 32-bit, and room is left for the header.
// A writer that went on past it would leave a file that players reject.
inline constexpr std::int64_t kMaxWaveDataBytes = 0xFFFFF000;

// Writes 16-bit PCM wave files, appended buffer by buffer: RIFF WAVE for a pair, and for an
// array's channels a file that becomes RF64 once it outgrows RIFF's 32-bit sizes. A failed
// call leaves what was written before as a valid file and tells why in lastError().
class WaveWriter {
public:
  virtual ~WaveWriter() = default;
  virtual bool createFile(const std::string &path, const WaveFormat &format) = 0;
  // Appends the bytes; `written` receives the count appended.
  virtual bool writeData(std::span<const std::byte> data, std::int64_t &written) = 0;
  // Completes the file's lengths and closes it; a file that holds no frames is removed
  // rather than kept. Does nothing when no file is open.
  virtual void closeFile() = 0;
  virtual bool isOpen() const = 0;
  virtual std::string fileName() const = 0;
  virtual void setFileName(const std::string &name) = 0;
  virtual std::string lastError() const = 0;
  // True when the last createFile failed only because something of that name exists, as when
  // another station sharing the folder took the name first.
  virtual bool nameTaken() const { return false; }
  // Bytes of sample data that one file can take, RIFF's limit unless the writer says more;
  // writes beyond it fail.
  virtual std::int64_t maxDataBytes() const { return kMaxWaveDataBytes; }
};

// Plays a wave file once from its start as 16-bit stereo stream buffers, and keeps every
// channel of them for an array when asked.
class WavePlayer {
public:
  virtual ~WavePlayer() = default;
  virtual void setFileName(const std::string &name) = 0;
  virtual std::string fileName() const = 0;
  // The file's own channels: mono or stereo (more than two count as stereo).
  virtual ChannelMode mode() const = 0;
  virtual std::int32_t sampleRate() const = 0;
  // The frames the file's header says it holds; 0 when it does not say.
  virtual std::int64_t lengthFrames() const { return 0; }
  // The local date and time of its first frame where its header states it (a broadcast
  // wave's origination); none when it does not.
  virtual std::optional<LocalTime> statedStart() const { return std::nullopt; }
  // Opens the file and rewinds it; false with lastError() when it cannot be played.
  virtual bool start() = 0;
  virtual void stop() = 0;
  virtual bool playing() const = 0;
  // The next buffer of the file, at most bufferSize bytes; false at the end or on an error.
  virtual bool nextBuffer(StreamBuffer &buffer) = 0;
  // The file's own channels.
  virtual int channels() const { return mode() == ChannelMode::Mono ? 1 : 2; }
  // From the next start, every channel of each buffer's frames is kept too, for an array.
  virtual void keepAllChannels(bool /*keep*/) {}
  // Every channel of the frames of the last buffer, interleaved, channels() to a frame; empty
  // unless they are kept.
  virtual std::span<const std::int16_t> allChannels() const { return {}; }
  virtual std::string lastError() const = 0;
};

} // namespace bs
