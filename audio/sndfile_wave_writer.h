#pragma once

#include "base/wave_files.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct sf_private_tag;

namespace bs {

// The sound a file of more than two channels can hold: its sizes are 64-bit, so the disk
// sets the limit.
inline constexpr std::int64_t kMaxRf64DataBytes = std::int64_t{1} << 62;

// Wave file writer on libsndfile, 16-bit PCM. One or two channels make a RIFF WAVE file, as
// they always have. More channels, an array's, make an RF64 file, which takes more than 4 GB:
// one that stays under 4 GB is closed as a RIFF WAVE file (WAVE_FORMAT_EXTENSIBLE), which
// every player reads; a larger one is RF64 from the moment it passes 4 GB.
//
// The header is brought up to date after every append, so a file cut short by a crash holds a
// valid header covering every buffer written before the last append finished. It never
// replaces an existing file. A write that fails (a full disk, a size limit, an I/O error)
// cuts the file back to its last whole frame and closes it, so it stays a valid wave file
// with everything written before; lastError() tells the system's reason. A file closed
// before a frame went into it is removed.
class SndfileWaveWriter final : public WaveWriter {
public:
  // `capBytes` holds files smaller than their format could be, as tests need.
  explicit SndfileWaveWriter(std::int64_t capBytes = kMaxRf64DataBytes);
  ~SndfileWaveWriter() override;
  SndfileWaveWriter(const SndfileWaveWriter &) = delete;
  SndfileWaveWriter &operator=(const SndfileWaveWriter &) = delete;

  // Fails, leaving nothing behind, when `path` exists or the format is not 16-bit PCM.
  bool createFile(const std::string &path, const WaveFormat &format) override;
  // Takes bytes of any count: a frame split across two calls is completed by the second.
  // A partial frame still waiting when the file is closed is not part of any frame and is
  // dropped.
  bool writeData(std::span<const std::byte> data, std::int64_t &written) override;
  void closeFile() override;
  bool isOpen() const override { return file_ != nullptr; }
  std::string fileName() const override { return fileName_; }
  void setFileName(const std::string &name) override { fileName_ = name; }
  std::string lastError() const override { return lastError_; }
  bool nameTaken() const override { return nameTaken_; }
  // What the file created last can hold: a RIFF WAVE file's 4 GB, or RF64's far more,
  // within the cap.
  std::int64_t maxDataBytes() const override;

private:
  bool fail(std::string reason);
  bool appendFrames(std::span<const std::byte> frames);
  void closeAfterFailedWrite(std::string reason);

  std::int64_t capBytes_;
  std::int64_t formatLimit_ = kMaxWaveDataBytes;
  sf_private_tag *file_ = nullptr;
  int fd_ = -1;
  std::string fileName_;
  std::string lastError_;
  bool nameTaken_ = false;
  std::size_t frameBytes_ = 4;
  std::int64_t dataOffset_ = 0;
  // Bytes in the file's data chunk, and the start of a frame that waits for its rest.
  std::int64_t dataBytes_ = 0;
  std::array<std::byte, 16> pending_{};
  std::size_t pendingBytes_ = 0;
};

} // namespace bs
