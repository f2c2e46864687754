#include "recording/recorder.h"

#include "recording/file_limits.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace bs {

Recorder::Recorder(FormState &state, CaptureDevice &capture, WaveWriter &writer,
                   RecordingEdits edits, RecordingView &view, LocalClock clock)
    : state_(state), capture_(capture), writer_(writer), edits_(edits), view_(view),
      clock_(std::move(clock)) {}

void Recorder::newFile() {
  // "Stop SAVING" is offered even when capture does not run, as after a failed start.
  view_.setStopSavingEnabled(true);
  if (!capture_.running()) {
    return;
  }
  if (state_.savingActive) {
    disarm();
  }
  writer_.closeFile();
  resetCount();
  bytesInFile_ = 0;
  if (openNextFile()) {
    arm();
  }
}

bool Recorder::openNextFile() {
  const std::string base = view_.baseFileText();
  const LocalTime time = clock_();
  const std::filesystem::path folder = waveFolder(waveFileName(base, time));
  std::error_code error;
  if (!folder.empty()) {
    std::filesystem::create_directories(folder, error);
  }
  if (error) {
    view_.showRecordingError("Cannot create the folder " + folder.string() +
                             " for wave files: " + error.message() + ". Nothing is saved.");
    return false;
  }
  const std::string name = freeWaveFileName(base, time);
  if (!writer_.createFile(name, capture_.waveFormat())) {
    view_.showRecordingError("Cannot create the wave file " + name + ": " + writer_.lastError() +
                             ". Nothing is saved.");
    return false;
  }
  view_.setFileNameText(name);
  return true;
}

void Recorder::arm() {
  if (!capture_.running()) {
    return;
  }
  state_.savingActive = true;
  view_.setActiveCaption(kSavingCaption);
  view_.setWriteTimerEnabled(true);
}

void Recorder::disarm() {
  state_.savingActive = false;
  view_.setActiveCaption(kNotSavingCaption);
}

void Recorder::saveBuffer(const StreamBuffer &buffer) {
  if (!state_.savingActive) {
    return;
  }
  const auto data = buffer.bytes();
  const auto size = static_cast<std::int64_t>(data.size());
  if (bytesInFile_ > 0 && bytesInFile_ + size > writer_.maxDataBytes()) {
    // One more buffer would take the file past what a wave file can hold.
    newFile();
    if (!state_.savingActive) {
      return;
    }
  }
  std::int64_t written = 0;
  const bool ok = writer_.writeData(data, written);
  bytesInFile_ += written;
  count(written);
  if (!ok) {
    failWrite();
  }
}

void Recorder::failWrite() {
  const std::string name = writer_.fileName();
  const std::string reason = writer_.lastError();
  writer_.closeFile();
  disarm();
  view_.showRecordingError("Cannot write the wave file " + name + ": " + reason +
                           ". Saving has stopped; the file keeps what was written before.");
}

void Recorder::stopSaving() {
  if (state_.savingActive) {
    writer_.closeFile();
  }
  state_.savingActive = false;
  view_.setStopSavingEnabled(false);
  view_.setActiveCaption(kNotSavingCaption);
}

void Recorder::progressTick() {
  edits_.fileSizeBytes.setValue(state_.kBytesWritten);
  if (!view_.sizeLimitTicked()) {
    return;
  }
  edits_.fileGauge.setProgress(state_.kBytesWritten);
  // The edit's value, as it holds it, is what the limit is compared with.
  if (edits_.fileSizeBytes.value() >= edits_.maxFileSizeBytes.value()) {
    newFile();
  }
}

void Recorder::limitClicked() { resetCount(); }

void Recorder::resetCount() {
  bytesCounted_ = 0;
  state_.kBytesWritten = 0;
}

void Recorder::count(std::int64_t bytes) {
  bytesCounted_ += bytes;
  state_.kBytesWritten = kilobytes(bytesCounted_);
}

WaveFormat Recorder::recordedFormat() const {
  WaveFormat format = capture_.waveFormat();
  // The rate put into the device counts, even before capture starts with it.
  format.sampleRate = capture_.sampleRate();
  return format;
}

void Recorder::lengthToSize() {
  if (const auto size = fileSizeKb(edits_.maxFileLenSec.value(), recordedFormat())) {
    edits_.maxFileSizeBytes.setValue(*size);
  }
  showGaugeMaximum();
}

void Recorder::sizeToLength() {
  if (const auto length = fileLengthSec(edits_.maxFileSizeBytes.value(), recordedFormat())) {
    edits_.maxFileLenSec.setValue(*length);
  }
  showGaugeMaximum();
}

void Recorder::showGaugeMaximum() { edits_.fileGauge.setMaxValue(edits_.maxFileSizeBytes.value()); }

void Recorder::closeOnCaptureStop() {
  if (state_.savingActive) {
    writer_.closeFile();
  }
  state_.savingActive = false;
  view_.setActiveCaption(kNotSavingCaption);
}

void Recorder::captureReportedStopped() {
  view_.setWriteTimerEnabled(false);
  closeOnCaptureStop();
}

void Recorder::closeOnWindowClose() {
  state_.savingActive = false;
  capture_.stop();
  writer_.closeFile();
  writer_.setFileName("");
}

} // namespace bs
