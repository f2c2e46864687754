#pragma once

#include "base/capture_device.h"
#include "base/controls.h"
#include "base/stream_buffer.h"
#include "base/wave_files.h"
#include "recording/file_naming.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bs {

inline constexpr const char *kSavingCaption = "Saving";
inline constexpr const char *kNotSavingCaption = "not Saving";

// The recording controls of the window that are not number edits or the gauge.
class RecordingView {
public:
  virtual ~RecordingView() = default;
  // The caption of btnActive.
  virtual void setActiveCaption(const std::string &caption) = 0;
  virtual void setStopSavingEnabled(bool enabled) = 0;
  // fileNm: the file being written, or the last one.
  virtual void setFileNameText(const std::string &name) = 0;
  // baseFileNm, as the operator typed it.
  virtual std::string baseFileText() const = 0;
  // chkSizeLimit.
  virtual bool sizeLimitTicked() const = 0;
  virtual void setWriteTimerEnabled(bool enabled) = 0;
  // A file that could not be made or written: names the file and the system's reason.
  virtual void showRecordingError(const std::string &message) = 0;
};

// The number edits and the gauge of the recording limits. The owner wires the changed events
// of maxFileLenSec and maxFileSizeBytes to lengthToSize and sizeToLength.
struct RecordingEdits {
  NumberEdit &maxFileLenSec;
  NumberEdit &maxFileSizeBytes;
  NumberEdit &fileSizeBytes;
  Gauge &fileGauge;
};

// Appends the live stream to wave files named from the base text and the time each file is
// started, counts what it wrote, and rolls over to a new file at the size limit.
//
// States: Stopped (no capture), Capturing (capture, savingActive clear, no file) and Saving
// (capture, savingActive set, a file receiving every live buffer). "Saving" is shown only
// while a file is open and takes the buffers; a file that cannot be made or written leaves
// the recorder in Capturing with a message, and what was written stays a valid file.
class Recorder {
public:
  Recorder(CaptureDevice &capture, WaveWriter &writer, RecordingEdits edits, RecordingView &view,
           LocalClock clock = systemLocalTime);

  // "Start SAVIMG", and the roll-over: closes any file and starts the next one.
  void newFile();
  // The first step of the live buffer handler.
  void saveBuffer(const StreamBuffer &buffer);
  // "Stop SAVING".
  void stopSaving();
  // Each tick of writeFileTimer: shows the count, moves the gauge, rolls over at the limit.
  void progressTick();
  // A click on "Limit File Size", ticking or clearing it: the count starts again.
  void limitClicked();
  // Change of maxFileLenSec, and start-up.
  void lengthToSize();
  // Change of maxFileSizeBytes, and a change of the digitizing rate.
  void sizeToLength();
  // Capture has stopped, by "Stop A/D", an Input option or the device itself.
  void closeOnCaptureStop();
  // The device reports that capture stopped: the progress timer ends too.
  void captureReportedStopped();
  void closeOnWindowClose();
  // The capture device put `frames` frames of silence where it lost them, at stream frame
  // `atFrame` (counted from the start of capture), in the buffer it delivers next. While
  // saving, once that buffer is in the file, a line gives the gap's time in the file and its
  // length in a text file beside the wave file (dropoutsFileName), made at the first gap.
  void framesDropped(std::uint64_t atFrame, std::uint64_t frames);

  // A file is open and takes every live buffer.
  bool saving() const { return saving_; }
  // Kilobytes appended since the file was started or the limit box was clicked.
  std::int32_t kbWritten() const { return kbWritten_; }
  // Bytes appended since the file was started or the limit box was clicked.
  std::int64_t bytesCounted() const { return bytesCounted_; }

private:
  void arm();
  void disarm();
  bool openNextFile();
  void resetCount();
  void count(std::int64_t bytes);
  void failWrite();
  // True, with saving stopped and a message, when the open file has gone from its folder.
  bool fileRemoved();
  WaveFormat recordedFormat() const;
  void showGaugeMaximum();
  void noteDropouts(std::int64_t fileBytesBefore);
  std::int64_t frameBytes() const;

  CaptureDevice &capture_;
  WaveWriter &writer_;
  RecordingEdits edits_;
  RecordingView &view_;
  LocalClock clock_;
  bool saving_ = false;
  std::int32_t kbWritten_ = 0;
  std::int64_t bytesCounted_ = 0;
  // Bytes in the open file, which must stay within what one wave file can hold.
  std::int64_t bytesInFile_ = 0;

  // A gap waiting for the buffer that holds it: where in that buffer it starts, and how long.
  struct PendingGap {
    std::uint64_t frameInBuffer = 0;
    std::uint64_t frames = 0;
  };
  std::vector<PendingGap> pendingGaps_;
  // Gaps noted for the open file; its dropouts file is started afresh at the first.
  std::int64_t gapsInFile_ = 0;
};

} // namespace bs
