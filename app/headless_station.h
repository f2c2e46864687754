#pragma once

#include "app/station_settings.h"
#include "audio/sndfile_wave_player.h"
#include "audio/sndfile_wave_writer.h"
#include "base/capture_device.h"
#include "session/correlation_rows.h"
#include "session/defaults.h"
#include "session/listening_session.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace bs {

// The live analysis without a window: the session takes the capture device's buffers on the
// caller's thread; every correlation run is a CSV row on `out`, and every new file, every
// dropout and the end a line on `err`. Time passes for the session as the sound is taken, so a
// device that delivers faster than real time rolls over and subtracts at the same places.
class HeadlessStation : public SessionListener {
public:
  enum class Outcome {
    Running,
    // --seconds of sound were taken.
    Done,
    // The device stopped delivering.
    CaptureLost,
    // A wave file or the rows could not be written.
    CannotWrite,
  };

  HeadlessStation(const StationSettings &settings, CaptureDevice &device, std::FILE *out,
                  std::FILE *err);
  ~HeadlessStation() override;
  HeadlessStation(const HeadlessStation &) = delete;
  HeadlessStation &operator=(const HeadlessStation &) = delete;

  // Starts capture and, when recording, the first file. False, with a line on `err`, when
  // the device cannot start.
  bool start();
  // Takes what the device holds through the session, at most `maxBuffers` buffers so that the
  // caller stays responsive to a device that delivers faster than real time. Returns the
  // number of buffers taken.
  int poll(int maxBuffers = 64);
  // Stops capture, closes the file and writes the summary line.
  void stop();

  Outcome outcome() const { return outcome_; }
  std::int64_t framesTaken() const { return session_.liveFrames(); }
  std::uint64_t framesLost() const { return framesLost_; }
  std::int64_t dropouts() const { return dropouts_; }
  std::int64_t filesStarted() const { return filesStarted_; }
  // Files started and kept: one closed before any sound went into it is removed.
  std::int64_t filesKept() const { return filesStarted_ - filesRemoved_; }
  // Correlation runs of a pair, blocks of an array; the detections among them (an array's
  // groups each count), and an array's fixes.
  std::int64_t runs() const { return array() ? arrayRuns_ : rows_.runs(); }
  std::int64_t detections() const { return array() ? arrayDetections_ : rows_.detections(); }
  std::int64_t fixes() const { return fixes_; }
  const ListeningSession &session() const { return session_; }

private:
  // What the session reports: runs are rows; every new file, dropout and fault a line.
  void correlated(const CorrelationRun &run, const CorrelationInputs &inputs,
                  std::int64_t blockEndFrame) override;
  void arrayDirected(const ArrayRun &run) override;
  void captureStopped(const std::string &reason) override;
  void framesDropped(std::uint64_t atFrame, std::uint64_t frames) override;
  void fileStarted(const std::string &name) override;
  void recordingError(const std::string &message) override;
  void emptyFileRemoved(const std::string &name) override;

  void afterBuffer();
  // The time of the sound taken since the last buffer, as the session's clock.
  std::chrono::nanoseconds soundTimePassed();
  void flushRows();
  bool recording() const { return !settings_.recordFolder.empty(); }
  const ArrayGeometry *array() const { return session_.arrayGeometry(); }
  std::string summaryOfRuns() const;

  StationSettings settings_;
  std::FILE *out_;
  std::FILE *err_;

  SndfileWaveWriter writer_;
  SndfileWavePlayer player_;
  CorrelationRows rows_;
  ListeningSession session_;

  Outcome outcome_ = Outcome::Running;
  bool started_ = false;
  bool stopping_ = false;
  std::chrono::nanoseconds soundTime_{0};
  std::int64_t framesWanted_ = 0;
  std::uint64_t framesLost_ = 0;
  std::int64_t dropouts_ = 0;
  std::int64_t filesStarted_ = 0;
  std::int64_t filesRemoved_ = 0;
  std::int64_t rowsFlushed_ = 0;
  std::int64_t arrayRuns_ = 0;
  std::int64_t arrayDetections_ = 0;
  std::int64_t fixes_ = 0;
};

} // namespace bs
