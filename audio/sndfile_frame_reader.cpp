#include "audio/sndfile_frame_reader.h"

#include "audio/regular_file.h"
#include "base/rounding.h"

#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace bs {

namespace {

// The origination date and time of a broadcast wave's bext chunk: "yyyy-mm-dd" and
// "hh:mm:ss", in local time; any one separator is taken, as writers differ.
std::optional<LocalTime> broadcastStart(SNDFILE *file) {
  SF_BROADCAST_INFO info{};
  if (sf_command(file, SFC_GET_BROADCAST_INFO, &info, sizeof info) != SF_TRUE) {
    return std::nullopt;
  }
  const std::string date(info.origination_date, strnlen(info.origination_date, 10));
  const std::string time(info.origination_time, strnlen(info.origination_time, 8));
  LocalTime start;
  char s1 = 0, s2 = 0, s3 = 0, s4 = 0;
  int read = 0;
  if (std::sscanf(date.c_str(), "%4d%c%2d%c%2d%n", &start.year, &s1, &start.month, &s2, &start.day,
                  &read) != 5 ||
      read != 10 ||
      std::sscanf(time.c_str(), "%2d%c%2d%c%2d%n", &start.hour, &s3, &start.minute, &s4,
                  &start.second, &read) != 5 ||
      read != 8 || start.year < 1900 || start.month < 1 || start.month > 12 || start.day < 1 ||
      start.day > 31 || start.hour > 23 || start.minute > 59 || start.second > 60) {
    return std::nullopt;
  }
  return start;
}

// A floating-point sample of 1.0 is 16-bit full scale.
constexpr double kFullScale = 32768.0;
// Floating-point samples converted in one call, whatever the channel count: a file of
// hundreds of channels is read in shorter runs, not into a scratch of hundreds of megabytes.
constexpr std::size_t kScratchSamples = 16384;

// Stream writers that cannot go back to fill in the length put one of these in its place.
constexpr std::uint32_t kLengthUnknown = 0x7FFFF000;
// An RF64 file's data chunk says this, its length being in the ds64 chunk.
constexpr std::uint32_t kLongDataLength = 0xFFFFFFFF;
// A header with more chunks before its data is not one this program needs to vouch for.
constexpr int kMostChunksBeforeData = 64;

std::uint32_t littleEndian(const unsigned char *bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

std::uint64_t littleEndian64(const unsigned char *bytes) {
  return littleEndian(bytes, 4) | static_cast<std::uint64_t>(littleEndian(bytes + 4, 4)) << 32;
}

// What a RIFF WAVE or RF64 file's header says of its data chunk, when it is one that says.
struct WaveData {
  // The frames it promises.
  std::int64_t frames = 0;
  // Where its first frame lies.
  std::int64_t offset = 0;
  // Whether its frames are 16-bit PCM stereo, each frame four bytes.
  bool plainStereo = false;
};

// The fmt chunk's tags of PCM samples: the plain one, and the extensible one (whose sub-format
// libsndfile checks).
constexpr std::uint32_t kFormatPcm = 1;
constexpr std::uint32_t kFormatExtensible = 0xFFFE;

std::optional<WaveData> waveData(int fd) {
  unsigned char riff[12];
  if (::pread(fd, riff, sizeof riff, 0) != static_cast<ssize_t>(sizeof riff) ||
      (std::memcmp(riff, "RIFF", 4) != 0 && std::memcmp(riff, "RF64", 4) != 0) ||
      std::memcmp(riff + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  std::int64_t offset = sizeof riff;
  std::uint32_t blockAlign = 0;
  bool plainStereo = false;
  // An RF64 file's data length, when its 32-bit one stands aside for it.
  std::optional<std::uint64_t> longDataBytes;
  for (int chunk = 0; chunk < kMostChunksBeforeData; ++chunk) {
    // A chunk's name and size, and the first 16 bytes of a format or ds64 chunk.
    unsigned char head[8 + 16];
    const ssize_t got = ::pread(fd, head, sizeof head, static_cast<off_t>(offset));
    if (got < 8) {
      return std::nullopt;
    }
    const std::uint32_t size = littleEndian(head + 4, 4);
    if (std::memcmp(head, "fmt ", 4) == 0 && got >= 8 + 14 && size >= 14) {
      blockAlign = littleEndian(head + 8 + 12, 2);
      const std::uint32_t tag = littleEndian(head + 8, 2);
      plainStereo = got == sizeof head && size >= 16 &&
                    (tag == kFormatPcm || tag == kFormatExtensible) &&
                    littleEndian(head + 8 + 2, 2) == 2 && blockAlign == 4 &&
                    littleEndian(head + 8 + 14, 2) == 16;
    } else if (std::memcmp(head, "ds64", 4) == 0 && got == sizeof head && size >= 16) {
      longDataBytes = littleEndian64(head + 8 + 8);
    } else if (std::memcmp(head, "data", 4) == 0) {
      const bool longData = size == kLongDataLength && longDataBytes;
      if (blockAlign == 0 || size == 0 || (!longData && size >= kLengthUnknown)) {
        return std::nullopt;
      }
      const std::uint64_t bytes = longData ? *longDataBytes : size;
      return WaveData{static_cast<std::int64_t>(bytes / blockAlign), offset + 8, plainStereo};
    }
    offset += 8 + static_cast<std::int64_t>(size) + (size & 1);
  }
  return std::nullopt;
}

// Why libsndfile could not open or read a file, in words that need no knowledge of it;
// `systemError` is errno as the failing call left it.
std::string plainReason(int sndfileError, int systemError) {
  switch (sndfileError) {
  case SF_ERR_UNRECOGNISED_FORMAT:
    return "it is not a sound file in a format this program reads";
  case SF_ERR_SYSTEM:
    return systemError != 0 ? std::strerror(systemError) : "the system could not read it";
  case SF_ERR_MALFORMED_FILE:
    return "its header is damaged";
  case SF_ERR_UNSUPPORTED_ENCODING:
    return "its sound is stored in an encoding this program cannot read";
  default:
    return "the file is damaged or incomplete";
  }
}

constexpr const char *kNoChannels = "the file holds no sound channels";

} // namespace

SndfileFrameReader::~SndfileFrameReader() { close(); }

bool SndfileFrameReader::open(const std::string &path) {
  close();
  channels_ = 0;
  plainStereoOffset_ = -1;
  sampleRate_ = 0;
  lengthFrames_ = 0;
  framesRead_ = 0;
  statedStart_.reset();
  fd_ = openRegularFile(path, lastError_);
  if (fd_ < 0) {
    return false;
  }
  SF_INFO info{};
  errno = 0;
  file_ = sf_open_fd(fd_, SFM_READ, &info, SF_FALSE);
  if (file_ == nullptr) {
    lastError_ = plainReason(sf_error(nullptr), errno);
    close();
    return false;
  }
  if (info.channels < 1 || info.samplerate < 1) {
    lastError_ = kNoChannels;
    close();
    return false;
  }
  // Samples beyond full scale in a floating-point file are clipped, not wrapped around.
  sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  statedStart_ = broadcastStart(file_);
  // Read from start to end: the system may read further ahead.
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  channels_ = info.channels;
  sampleRate_ = info.samplerate;
  lengthFrames_ = info.frames;
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  floatingPoint_ = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
  if (floatingPoint_) {
    const auto channels = static_cast<std::size_t>(channels_);
    realFrames_.resize(std::max<std::size_t>(kScratchSamples / channels, 1) * channels);
  }
  lastError_.clear();
  struct stat status {};
  bytesAtOpen_ = ::fstat(fd_, &status) == 0 ? static_cast<std::uintmax_t>(status.st_size) : 0;
  const auto data = waveData(fd_);
  framesPromised_ = data && data->frames > info.frames ? data->frames : 0;
  // Where libsndfile left the file, at the first frame it reads, is also where the header
  // says the frames begin: then the frames as read are the bytes there.
  const bool plainPcm16 = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 &&
                          (info.format & SF_FORMAT_ENDMASK) == SF_ENDIAN_FILE &&
                          std::endian::native == std::endian::little;
  plainStereoOffset_ = data && data->plainStereo && plainPcm16 && info.channels == 2 &&
                               ::lseek(fd_, 0, SEEK_CUR) == data->offset
                           ? data->offset
                           : -1;
  return true;
}

std::int64_t SndfileFrameReader::readAt(std::int64_t first, std::span<std::int16_t> stereo) const {
  constexpr std::int64_t kFrameBytes = 4;
  const std::int64_t frames = std::clamp<std::int64_t>(
      lengthFrames_ - first, 0, static_cast<std::int64_t>(stereo.size() / 2));
  auto *bytes = reinterpret_cast<char *>(stereo.data());
  const std::int64_t wanted = frames * kFrameBytes;
  std::int64_t done = 0;
  while (done < wanted) {
    const ssize_t got =
        ::pread(fd_, bytes + done, static_cast<std::size_t>(wanted - done),
                static_cast<off_t>(plainStereoOffset_ + first * kFrameBytes + done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    done += got;
  }
  return done / kFrameBytes;
}

bool SndfileFrameReader::seek(std::int64_t frame) {
  if (file_ == nullptr || sf_seek(file_, frame, SEEK_SET) != frame) {
    return false;
  }
  framesRead_ = frame;
  return true;
}

void SndfileFrameReader::close() {
  if (file_ != nullptr) {
    sf_close(file_);
    file_ = nullptr;
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

std::int64_t SndfileFrameReader::read(std::span<std::int16_t> samples) {
  if (file_ == nullptr) {
    return 0;
  }
  const auto frames =
      static_cast<std::int64_t>(samples.size() / static_cast<std::size_t>(channels_));
  errno = 0;
  const std::int64_t done =
      floatingPoint_ ? readReal(samples, frames)
                     : std::max<sf_count_t>(sf_readf_short(file_, samples.data(), frames), 0);
  framesRead_ += done;
  if (done < frames) {
    lastError_ = endFault();
  }
  return done;
}

std::int64_t SndfileFrameReader::readReal(std::span<std::int16_t> samples, std::int64_t frames) {
  const auto channels = static_cast<std::size_t>(channels_);
  const auto scratchFrames = static_cast<std::int64_t>(realFrames_.size() / channels);
  std::int64_t done = 0;
  while (done < frames) {
    const std::int64_t wanted = std::min(frames - done, scratchFrames);
    const std::int64_t got =
        std::max<sf_count_t>(sf_readf_double(file_, realFrames_.data(), wanted), 0);
    const auto count = static_cast<std::size_t>(got) * channels;
    std::transform(realFrames_.begin(), realFrames_.begin() + static_cast<std::ptrdiff_t>(count),
                   samples.begin() +
                       static_cast<std::ptrdiff_t>(static_cast<std::size_t>(done) * channels),
                   [](double v) { return roundToInt16(v * kFullScale); });
    done += got;
    if (got < wanted) {
      break;
    }
  }
  return done;
}

std::string SndfileFrameReader::endFault() const {
  const int reason = errno;
  if (const int error = sf_error(file_); error != SF_ERR_NO_ERROR) {
    return "reading failed after " + std::to_string(framesRead_) +
           " frames: " + plainReason(error, reason);
  }
  // A file deleted while it is read is read to its end through the open file; only one that
  // lost bytes ends early.
  struct stat status {};
  if (::fstat(fd_, &status) == 0 && static_cast<std::uintmax_t>(status.st_size) < bytesAtOpen_) {
    return "the file was cut short while it played, after " + std::to_string(framesRead_) +
           " frames";
  }
  if (framesRead_ < framesPromised_) {
    return "the file ends after " + std::to_string(framesRead_) + " of " +
           std::to_string(framesPromised_) + " frames";
  }
  return {};
}

} // namespace bs
