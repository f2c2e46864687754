#pragma once

#include "analysis/band_power.h"
#include "analysis/bands.h"
#include "app/correlation_station.h"
#include "audio/sndfile_wave_writer.h"
#include "base/capture_device.h"
#include "base/plain_controls.h"
#include "dsp/band_equalizer.h"
#include "dsp/fft_spectrum.h"
#include "recording/recorder.h"
#include "session/chains.h"
#include "session/defaults.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace bs {

// How a listening station runs: the correlator's settings, what it records and when it stops.
struct StationSettings : CorrelationSettings {
  std::int32_t rate = defaults::kRate;
  // The folder the wave files go to; empty: nothing is recorded.
  std::string recordFolder;
  // The size at which a file rolls over to the next, in kilobytes; none: no limit.
  std::optional<std::int32_t> limitKb;
  // Seconds of sound after which the station stops by itself; none: until it is stopped.
  std::optional<double> seconds;
  // Background subtraction as the window's "AFC" does it, every kBackgroundSubtractionMs of
  // sound.
  bool afc = false;
};

// Level meters nobody looks at.
class UnseenLevelMeter final : public LevelMeter {
public:
  void setChannel(ChannelChoice) override {}
  void setMode(ChannelMode) override {}
  void setEnabled(bool) override {}
  void feed(const StreamBuffer &) override {}
};

// A plot nobody looks at.
class UnseenGraph final : public Graph {
public:
  void plotPairs(std::span<const double>, std::span<const double>) override {}
  void plotValues(std::span<const double>) override {}
};

// The live analysis without a window: the capture device feeds the live chain (spectrum,
// equalizer, buffer handler, level meters) on the caller's thread; every correlation run is
// a CSV row on `out`, and every new file, every dropout and the end a line on `err`.
// Recording runs as the window runs it, with the size limit checked every kRecordingProgressMs
// of sound. The bands are laid out flat at start, as in the window; with AFC the band power is
// averaged behind the equalizer and the background subtracted every kBackgroundSubtractionMs
// of sound.
class HeadlessStation : public CorrelationStation, private RecordingView {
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
  // Takes what the device holds through the chain, at most `maxBuffers` buffers so that the
  // caller stays responsive to a device that delivers faster than real time. Returns the
  // number of buffers taken.
  int poll(int maxBuffers = 64);
  // Stops capture, closes the file and writes the summary line.
  void stop();

  Outcome outcome() const { return outcome_; }
  std::int64_t framesTaken() const { return framesTaken_; }
  std::uint64_t framesLost() const { return framesLost_; }
  std::int64_t dropouts() const { return dropouts_; }
  std::int64_t filesStarted() const { return filesStarted_; }
  const BandSliders &bandSliders() const { return sliderPlaces_; }

  void saveBuffer(const StreamBuffer &buffer) override { recorder_.saveBuffer(buffer); }

private:
  // The recording controls.
  void setActiveCaption(const std::string &) override {}
  void setStopSavingEnabled(bool) override {}
  void setFileNameText(const std::string &name) override;
  std::string baseFileText() const override { return baseText_; }
  bool sizeLimitTicked() const override { return settings_.limitKb.has_value(); }
  void setWriteTimerEnabled(bool enabled) override { writeTimerOn_ = enabled; }
  void showRecordingError(const std::string &message) override;

  void layOutBands();
  void take(StreamBuffer &buffer);
  void runTimers();
  void onFramesDropped(std::uint64_t atFrame, std::uint64_t frames);
  void onCaptureStopped();
  void flushRows();
  bool recording() const { return !settings_.recordFolder.empty(); }

  StationSettings settings_;
  CaptureDevice &device_;
  std::FILE *out_;
  std::FILE *err_;
  std::string baseText_;

  FftSpectrum spectrum_;
  BandEqualizer equalizer_;
  UnseenLevelMeter leftMeter_, rightMeter_;
  LiveChain chain_{spectrum_, equalizer_, leftMeter_, rightMeter_};

  std::array<PlainSlider, kBandSliderCount> sliders_;
  BandSliders sliderPlaces_{};
  BandPowerAverage bandPower_{spectrum_};
  UnseenGraph bandPowerPlot_;

  SndfileWaveWriter writer_;
  PlainNumberEdit maxFileLenSec_{defaults::kFileSeconds, 0, 100000};
  PlainNumberEdit maxFileSizeBytes_{defaults::kFileKb, 0, 1000000};
  PlainNumberEdit fileSizeBytes_{0, 0, 1000000};
  PlainGauge fileGauge_;
  Recorder recorder_;

  StreamBuffer buffer_;
  Outcome outcome_ = Outcome::Running;
  bool started_ = false;
  bool stopping_ = false;
  std::int64_t frameBytes_ = 4;
  bool writeTimerOn_ = false;
  std::int64_t framesTaken_ = 0;
  std::int64_t framesAtLastTick_ = 0;
  std::int64_t framesAtLastSubtraction_ = 0;
  std::int64_t framesWanted_ = 0;
  std::uint64_t framesLost_ = 0;
  std::int64_t dropouts_ = 0;
  std::int64_t filesStarted_ = 0;
  std::int64_t rowsFlushed_ = 0;
};

} // namespace bs
