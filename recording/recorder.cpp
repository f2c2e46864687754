#include "recording/recorder.h"

#include "recording/file_limits.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace bs {

Recorder::Recorder(CaptureDevice &capture, WaveWriter &writer, RecordingObserver &observer,
                   LocalClock clock)
    : capture_(capture), writer_(writer), observer_(observer), clock_(std::move(clock)) {}

void Recorder::newFile(const std::string &baseText) {
  baseText_ = baseText;
  startNextFile();
}

void Recorder::startNextFile() {
  if (!capture_.running()) {
    return;
  }
  if (saving_) {
    disarm();
  }
  writer_.closeFile();
  resetCount();
  bytesInFile_ = 0;
  gapsInFile_ = 0;
  if (openNextFile()) {
    arm();
  }
}

bool Recorder::openNextFile() {
  const LocalTime time = clock_();
  const std::filesystem::path folder = waveFolder(waveFileName(baseText_, time));
  std::error_code error;
  if (!folder.empty()) {
    std::filesystem::create_directories(folder, error);
  }
  if (error) {
    observer_.recordingError("Cannot create the folder " + folder.string() +
                             " for wave files: " + error.message() + ". Nothing is saved.");
    return false;
  }
  const std::string name = freeWaveFileName(baseText_, time);
  if (!writer_.createFile(name, capture_.waveFormat())) {
    observer_.recordingError("Cannot create the wave file " + name + ": " + writer_.lastError() +
                             ". Nothing is saved.");
    return false;
  }
  observer_.fileStarted(name);
  return true;
}

void Recorder::arm() {
  if (!capture_.running()) {
    return;
  }
  saving_ = true;
  // "Stop SAVING" is offered while, and only while, there is saving to stop.
  observer_.stopSavingOffered(true);
  observer_.savingSwitched(true);
}

void Recorder::disarm() {
  saving_ = false;
  observer_.stopSavingOffered(false);
  observer_.savingSwitched(false);
}

void Recorder::saveBuffer(const StreamBuffer &buffer) {
  if (!saving_) {
    return;
  }
  const auto data = buffer.bytes();
  const auto size = static_cast<std::int64_t>(data.size());
  if (bytesInFile_ > 0 && bytesInFile_ + size > writer_.maxDataBytes()) {
    // One more buffer would take the file past what a wave file can hold.
    startNextFile();
    if (!saving_) {
      return;
    }
  }
  const std::int64_t fileBytesBefore = bytesInFile_;
  std::int64_t written = 0;
  const bool ok = writer_.writeData(data, written);
  bytesInFile_ += written;
  count(written);
  if (!ok) {
    failWrite();
    return;
  }
  noteDropouts(fileBytesBefore);
}

void Recorder::framesDropped(std::uint64_t atFrame, std::uint64_t frames) {
  if (!saving_ || frames == 0) {
    return;
  }
  // Every live buffer holds bufferSize bytes from the start of capture on, so the gap's
  // place in the buffer that brings it follows from its place in the stream.
  const auto framesPerBuffer = static_cast<std::uint64_t>(capture_.bufferSize() / frameBytes());
  const std::uint64_t inBuffer = framesPerBuffer > 0 ? atFrame % framesPerBuffer : 0;
  pendingGaps_.push_back({inBuffer, frames});
}

void Recorder::noteDropouts(std::int64_t fileBytesBefore) {
  if (pendingGaps_.empty()) {
    return;
  }
  const std::string name = dropoutsFileName(writer_.fileName());
  // A file left from an earlier recording of the same name is started afresh.
  std::FILE *file = std::fopen(name.c_str(), gapsInFile_ == 0 ? "w" : "a");
  int error = file == nullptr ? errno : 0;
  const double rate = capture_.sampleRate();
  const auto framesBefore = static_cast<std::uint64_t>(fileBytesBefore / frameBytes());
  for (const PendingGap &gap : pendingGaps_) {
    const double seconds = static_cast<double>(framesBefore + gap.frameInBuffer) / rate;
    if (error == 0 &&
        std::fprintf(file, "%.6f s: %" PRIu64 " frames lost\n", seconds, gap.frames) < 0) {
      error = errno;
    }
    ++gapsInFile_;
  }
  pendingGaps_.clear();
  if (file != nullptr && std::fclose(file) != 0 && error == 0) {
    error = errno;
  }
  if (error != 0) {
    observer_.recordingError("Cannot note a dropout in " + name + ": " +
                             std::generic_category().message(error) +
                             ". The wave file goes on, with silence where frames were lost.");
  }
}

std::int64_t Recorder::frameBytes() const {
  return std::max<std::int64_t>(1, capture_.waveFormat().bytesPerFrame());
}

void Recorder::failWrite() {
  pendingGaps_.clear();
  const std::string name = writer_.fileName();
  const std::string reason = writer_.lastError();
  writer_.closeFile();
  disarm();
  observer_.recordingError("Cannot write the wave file " + name + ": " + reason +
                           ". Saving has stopped; the file keeps what was written before.");
}

bool Recorder::fileRemoved() {
  // A file removed while it is written, alone or with its folder, still takes every write
  // through the open descriptor, into space nobody can read back: saving stops and says so
  // rather than lose the sound unseen. A file that cannot be looked at is left writing.
  const std::string name = writer_.fileName();
  std::error_code error;
  if (std::filesystem::status(name, error).type() != std::filesystem::file_type::not_found) {
    return false;
  }
  pendingGaps_.clear();
  writer_.closeFile();
  disarm();
  observer_.recordingError(
      "Cannot go on writing the wave file " + name + ": " +
      std::make_error_code(std::errc::no_such_file_or_directory).message() +
      " (it or its folder was removed while it was written). Saving has stopped; choose a base "
      "directory and start a new file.");
  return true;
}

void Recorder::stopSaving() {
  pendingGaps_.clear();
  if (saving_) {
    writer_.closeFile();
  }
  saving_ = false;
  observer_.stopSavingOffered(false);
  observer_.savingSwitched(false);
}

void Recorder::progressTick(const RecordingLimit &limit, const std::string &baseText) {
  baseText_ = baseText;
  if (saving_ && fileRemoved()) {
    return;
  }
  observer_.progress({kbWritten_, limit.on ? std::optional(kbWritten_) : std::nullopt});
  if (limit.on && kbWritten_ >= limit.maxFileSizeKb) {
    startNextFile();
  }
}

void Recorder::limitClicked() { resetCount(); }

void Recorder::resetCount() {
  bytesCounted_ = 0;
  kbWritten_ = 0;
}

void Recorder::count(std::int64_t bytes) {
  bytesCounted_ += bytes;
  kbWritten_ = kilobytes(bytesCounted_);
}

void Recorder::closeOnCaptureStop() {
  pendingGaps_.clear();
  if (saving_) {
    writer_.closeFile();
  }
  saving_ = false;
  observer_.stopSavingOffered(false);
  observer_.savingSwitched(false);
}

void Recorder::closeOnWindowClose() {
  pendingGaps_.clear();
  saving_ = false;
  capture_.stop();
  writer_.closeFile();
  writer_.setFileName("");
}

} // namespace bs
