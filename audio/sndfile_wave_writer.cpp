#include "audio/sndfile_wave_writer.h"

#include "base/file_output.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace bs {

namespace {

// More channels than a pair are an array's, whose recordings may pass 4 GB.
bool needsRf64(const WaveFormat &format) { return format.channels > 2; }

} // namespace

SndfileWaveWriter::SndfileWaveWriter(std::int64_t capBytes) : capBytes_(capBytes) {}

std::int64_t SndfileWaveWriter::maxDataBytes() const { return std::min(capBytes_, formatLimit_); }

SndfileWaveWriter::~SndfileWaveWriter() { closeFile(); }

bool SndfileWaveWriter::fail(std::string reason) {
  lastError_ = std::move(reason);
  return false;
}

bool SndfileWaveWriter::createFile(const std::string &path, const WaveFormat &format) {
  closeFile();
  nameTaken_ = false;
  SF_INFO info{};
  info.samplerate = format.sampleRate;
  info.channels = format.channels;
  info.format = (needsRf64(format) ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
  const auto channels = static_cast<std::size_t>(std::max<int>(format.channels, 0));
  if (format.bitsPerSample != 16 || channels * 2 > pending_.size() || !sf_format_check(&info)) {
    return fail("unsupported wave format: " + std::to_string(format.sampleRate) + " Hz, " +
                std::to_string(format.channels) + " channels, " +
                std::to_string(format.bitsPerSample) + " bits");
  }
  // A name that exists already, a link included, is never truncated or followed, whoever
  // made it in the meantime.
  NewFile made = createExclusive(path);
  if (made.error != 0) {
    nameTaken_ = made.error == EEXIST;
    return fail(systemReason(made.error));
  }
  // libsndfile gets a copy of the descriptor, which it closes however it ends: it closes the
  // one it is given when the header cannot be written, whatever it is told.
  const int copy = ::fcntl(made.fd.get(), F_DUPFD_CLOEXEC, 0);
  errno = 0;
  SNDFILE *file = copy < 0 ? nullptr : sf_open_fd(copy, SFM_WRITE, &info, SF_TRUE);
  if (file == nullptr) {
    // The header could not be written: a full disk or a size limit, most likely.
    const int error = errno;
    const std::string reason =
        error != 0 ? systemReason(error) : std::string("the wave header could not be written");
    removeIfStill(path, made.fd.get());
    return fail(reason);
  }
  const int fd = made.fd.release();
  sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  if (needsRf64(format)) {
    // Written as RIFF WAVE while it is under 4 GB. The header takes its lasting shape now, a
    // RIFF header whose room for RF64's sizes is held by a JUNK chunk, so that the data start
    // where they will stay.
    sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  }
  // libsndfile has written the header; the data start where it left the file.
  dataOffset_ = ::lseek(fd, 0, SEEK_CUR);
  file_ = file;
  fd_ = fd;
  fileName_ = path;
  formatLimit_ = needsRf64(format) ? kMaxRf64DataBytes : kMaxWaveDataBytes;
  frameBytes_ = channels * 2;
  dataBytes_ = 0;
  pendingBytes_ = 0;
  lastError_.clear();
  return true;
}

bool SndfileWaveWriter::writeData(std::span<const std::byte> data, std::int64_t &written) {
  written = 0;
  if (file_ == nullptr) {
    return fail("no wave file is open");
  }
  const auto accepted = static_cast<std::int64_t>(pendingBytes_);
  if (dataBytes_ + accepted + static_cast<std::int64_t>(data.size()) > maxDataBytes()) {
    return fail("a wave file cannot hold more than " + std::to_string(maxDataBytes()) +
                " bytes of sound");
  }
  const std::int64_t before = dataBytes_ + accepted;
  if (pendingBytes_ > 0) {
    const std::size_t take = std::min(frameBytes_ - pendingBytes_, data.size());
    std::copy_n(data.begin(), take, pending_.begin() + static_cast<std::ptrdiff_t>(pendingBytes_));
    pendingBytes_ += take;
    data = data.subspan(take);
    if (pendingBytes_ == frameBytes_) {
      pendingBytes_ = 0;
      if (!appendFrames(std::span(pending_).first(frameBytes_))) {
        written = std::max<std::int64_t>(dataBytes_ - before, 0);
        return false;
      }
    }
  }
  const std::size_t whole = data.size() - data.size() % frameBytes_;
  if (whole > 0 && !appendFrames(data.first(whole))) {
    written = std::max<std::int64_t>(dataBytes_ - before, 0);
    return false;
  }
  const auto rest = data.subspan(whole);
  std::copy(rest.begin(), rest.end(),
            pending_.begin() + static_cast<std::ptrdiff_t>(pendingBytes_));
  pendingBytes_ += rest.size();
  written = dataBytes_ + static_cast<std::int64_t>(pendingBytes_) - before;
  return true;
}

bool SndfileWaveWriter::appendFrames(std::span<const std::byte> frames) {
  errno = 0;
  const auto count = static_cast<std::int64_t>(frames.size());
  const sf_count_t done = sf_write_raw(file_, frames.data(), count);
  const int error = errno;
  dataBytes_ += std::max<sf_count_t>(done, 0);
  if (done == count) {
    return true;
  }
  closeAfterFailedWrite(error != 0 ? systemReason(error)
                                   : std::string("the sound could not be written"));
  return false;
}

void SndfileWaveWriter::closeAfterFailedWrite(std::string reason) {
  // A short write may leave part of a frame; cut it so the header describes whole frames
  // only, then close, which writes the final lengths.
  const std::int64_t whole = dataBytes_ - dataBytes_ % static_cast<std::int64_t>(frameBytes_);
  if (whole != dataBytes_ && ::ftruncate(fd_, dataOffset_ + whole) == 0) {
    dataBytes_ = whole;
  }
  pendingBytes_ = 0;
  closeFile();
  lastError_ = std::move(reason);
}

void SndfileWaveWriter::closeFile() {
  if (file_ == nullptr) {
    return;
  }
  sf_close(file_);
  // A header with no sound after it is no recording: a stop just after a roll-over.
  if (dataBytes_ == 0) {
    removeIfStill(fileName_, fd_);
  }
  ::close(fd_);
  file_ = nullptr;
  fd_ = -1;
  pendingBytes_ = 0;
}

} // namespace bs
