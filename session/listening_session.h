#pragma once

#include "analysis/array_run.h"
#include "analysis/band_power.h"
#include "analysis/bands.h"
#include "base/capture_device.h"
#include "base/sound_output.h"
#include "base/wave_files.h"
#include "dsp/band_equalizer.h"
#include "dsp/fft_spectrum.h"
#include "dsp/fftw_signal_processor.h"
#include "recording/recorder.h"
#include "session/array_stream_analysis.h"
#include "session/defaults.h"
#include "session/file_playback.h"
#include "session/session_settings.h"
#include "session/stream_analysis.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bs {

// What a played file is, once it plays.
struct PlayedFile {
  std::string path;
  std::int32_t rate = 0;
  bool oneChannel = false;
  // Frames its header promises; 0 when it does not say.
  std::int64_t lengthFrames = 0;
  // Why it is not heard on the speakers; empty when it is.
  std::string notHeard;
  // The file's own channels, and why the array hears none of it (too few of them); empty
  // when it does or there is no array.
  int channels = 2;
  std::string notArrayed;
};

// What a front end sees of a listening session. Each event has a body that shows nothing,
// so a front end overrides only what it shows.
class SessionListener {
public:
  virtual ~SessionListener() = default;

  // The settings changed: by a setter, a settings file, or the session's own work (the
  // background subtraction moves the band gains, a lay-out shows other bands).
  virtual void settingsChanged(const SessionSettings & /*settings*/) {}

  // A correlation run over a full block, with the inputs it ran with; `blockEndFrame` counts
  // the stream's frames up to the block's last pair.
  virtual void correlated(const CorrelationRun & /*run*/, const CorrelationInputs & /*inputs*/,
                          std::int64_t /*blockEndFrame*/) {}
  // An array's run over a full block of all its channels: each group's direction and, with
  // groups, where their bearings cross. The session's array is arrayGeometry().
  virtual void arrayDirected(const ArrayRun & /*run*/) {}
  // The detection shown has been held long enough: the light goes out.
  virtual void detectionHoldEnded() {}
  // A buffer's samples, valid during the call only.
  virtual void samplesTaken(std::span<const std::int16_t> /*samples*/) {}
  // Both channels' RMS in thousands of sample units, after every buffer.
  virtual void levelsMetered(const std::array<double, 2> & /*rmsThousands*/) {}
  // A live buffer behind the equalizer, once the analysis and the recorder have had it.
  virtual void bufferPassed(const StreamBuffer & /*buffer*/) {}
  // The bands' averaged power after a live buffer: one value per band edge.
  virtual void bandPowerUpdated(std::span<const double> /*edges*/,
                                std::span<const double> /*power*/) {}

  virtual void captureStarted() {}
  // Capture has stopped: `reason` is empty when it was asked to, the device's reason when it
  // stopped by itself. Any file being recorded is closed.
  virtual void captureStopped(const std::string & /*reason*/) {}
  // The device lost `frames` frames at stream frame `atFrame`; silence takes their place.
  virtual void framesDropped(std::uint64_t /*atFrame*/, std::uint64_t /*frames*/) {}

  // The recorder: a new file, saving on or off, a file that could not be made or written,
  // whether "Stop SAVING" can be pressed, and the count on each progress tick.
  virtual void fileStarted(const std::string & /*name*/) {}
  virtual void savingSwitched(bool /*on*/) {}
  virtual void recordingError(const std::string & /*message*/) {}
  // A file closed before any sound went into it was removed rather than kept empty.
  virtual void emptyFileRemoved(const std::string & /*name*/) {}
  virtual void stopSavingOffered(bool /*offered*/) {}
  virtual void recordingProgress(const RecordingProgress & /*progress*/) {}

  // A played file has moved on: frames played so far.
  virtual void playbackAdvanced(std::int64_t /*framesPlayed*/) {}
  // The play has ended: `fault` is empty at the file's end, the reason otherwise.
  virtual void playbackEnded(const std::string & /*fault*/, bool /*stoppedByRequest*/) {}
};

// The parts a session plays and records files with, which the front end makes.
struct SessionParts {
  WaveWriter &writer;
  WavePlayer &player;
  // The speakers; none for a session that plays no file aloud.
  SoundOutput *output = nullptr;
};

// One listening session: the live chain from the capture device's buffers to the displays and
// the recorder, the played files' path through the same analysis, the settings, and the
// periodic work. Front ends call its verbs and show what its listener reports.
//
// The live chain is fixed: the spectrum sees the input ahead of the equalizer, everything else
// (the recorder first, then the analysis, the level meters and the band power) behind it. The
// settings are one value (settings()); each setter changes it and does what follows from it.
// Time passes only when a front end says so (advance): the window by the clock, the listening
// station by the sound it took, so that both roll over and subtract at their periods.
class ListeningSession {
public:
  ListeningSession(CaptureDevice &device, SessionParts parts, SessionListener &listener,
                   const SessionSettings &settings, FftPlanning planning);
  ~ListeningSession();
  ListeningSession(const ListeningSession &) = delete;
  ListeningSession &operator=(const ListeningSession &) = delete;

  // The settings, and what changes them.
  const SessionSettings &settings() const { return settings_; }
  // Speed of sound, separation and threshold come from text the operator types: none when
  // the text gives no usable value (the setting keeps its last value and nothing is detected).
  void setSpeedOfSound(std::optional<double> metresPerSecond);
  void setSeparation(std::optional<double> metres);
  void setThreshold(std::optional<std::int16_t> threshold);
  void setReflect(bool reflect);
  // A step of the block size: twice or half as long, within its range; the block restarts.
  void stepBlockSize(bool longer);
  void setWeighting(CrossWeighting weighting);
  void setSubsample(bool subsample);
  void setStereo(bool stereo);
  void setCorrelate(bool correlate);
  void setFolder(const std::string &folder);
  // The size limit as given; the length shown follows from it.
  void setSizeLimitKb(std::int32_t kilobytes);
  // An edit of the size box: the size becomes that of the nearest whole second.
  void editSizeLimitKb(std::int32_t kilobytes);
  // An edit of the length box: the size limit of that many seconds of sound.
  void editFileSeconds(std::int32_t seconds);
  // The length in whole seconds that the size limit gives at the rate.
  std::int32_t fileSeconds() const;
  // A click on "Limit File Size": on or off, and the count starts again.
  void setLimitOn(bool on);
  void setRate(std::int32_t rate);
  void setAveragingSeconds(std::int32_t seconds);
  void setAfc(bool afc);
  // "Use High Pass" lays the high pass out on every change.
  void setUseHighPass(bool useHighPass);
  void setLowPassKhz(double khz);
  void setHighPassKhz(double khz);
  void setBandGain(std::size_t band, std::int32_t gainDb);
  void layOutBands(BandPreset preset);
  void resetBands();
  void setEqualizer(bool on);
  // Listens with an array from the next start, capturing one channel per transducer, or with
  // the pair again for none; the pair's separation becomes that of the first two transducers. The
  // reason, with nothing changed, when the array cannot work or capture is running.
  std::optional<std::string> setArray(const std::optional<ArrayLayout> &layout);
  // A settings file: what it gives, as far as it goes; a line for each value that could not
  // be applied as it stands.
  std::vector<std::string> apply(const OperatorSettings &file);

  // Capture.
  CaptureDevice &device() { return *device_; }
  const CaptureDevice &device() const { return *device_; }
  // Captures from another device from now on; capture on the one used so far stops first.
  void useDevice(CaptureDevice &device);
  // False, with startFault(), when capture cannot start.
  bool start();
  // Why the last start failed: the device's reason, or that it cannot give the array's
  // channels.
  std::string startFault() const;
  // Stops capture, closing any file being recorded.
  void stop();
  // The end of the session: capture stops, the file is closed and nothing plays.
  void shutDown();
  // Takes at most `maxBuffers` waiting buffers through the live chain; how many it took.
  int takeCaptured(int maxBuffers);
  // Frames the device lost since capture started.
  std::uint64_t droppedFrames() const { return device_->droppedFrames(); }
  std::int64_t liveFrames() const { return liveFrames_; }
  // The clock time of the frame `frame` frames into the stream analysed (the played file's
  // while one plays): live sound by utcNow as its buffers are taken; a file from the time it
  // says it starts. None when the stream does not say.
  std::optional<UtcTime> utcOfFrame(std::int64_t frame) const;

  // Recording.
  void newFile();
  void stopSaving();
  bool saving() const { return recorder_->saving(); }

  // Playback: the file plays at the pace of the time that passes, heard on the output when
  // there is one. The reason when it cannot play.
  std::optional<std::string> play(const std::string &path);
  void stopPlaying();
  bool playing() const { return played_.has_value(); }
  const std::optional<PlayedFile> &playedFile() const { return played_; }
  std::int64_t framesPlayed() const { return playback_.framesPlayed(); }

  // The periodic work for the time that passed: the recording's progress and roll-over,
  // the background subtraction, the end of a detection's hold, and a played file's buffers.
  void advance(std::chrono::nanoseconds passed);

  // What the displays read.
  const FftSpectrum &spectrum() const { return spectrum_; }
  const BandState &bands() const { return bands_; }
  std::int32_t blockLength() const { return analysis_.correlator().blockLength(); }
  // The rate of the sound analysed: the played file's while one plays.
  std::int32_t soundRate() const;
  const CorrelationRun &lastRun() const { return analysis_.correlator().lastRun(); }
  // The delay of the detection shown, until the next detection; none before the first.
  std::optional<double> shownDelayMs() const { return shownDelayMs_; }
  CorrelationInputs correlationInputs() const;
  // The array the session listens with, one channel per transducer (the first two also feed
  // the pair's analysis); none for a pair.
  const ArrayGeometry *arrayGeometry() const { return array_ ? &array_->geometry() : nullptr; }
  // What the array's runs read: the threshold, none to pass while a text is unusable, the
  // speed of sound and the rate.
  ArrayInputs arrayInputs() const;
  // A group's steered response round the circle over the array's last block, as
  // ArrayDirection::steeredResponse gives it; all 0 without an array or before its first block.
  void steeredResponse(std::size_t group, std::span<double> power) const;

private:
  class Events;
  friend class Events;

  struct Timer {
    std::chrono::nanoseconds period;
    std::chrono::nanoseconds since{0};
    bool on = false;
    // True when a period has passed since the last time it fired; it then starts again.
    bool due(std::chrono::nanoseconds passed);
  };

  void push(StreamBuffer &buffer);
  // The buffer's first two channels, which the pair's chain takes, as a buffer of their own
  // when the stream holds an array's.
  StreamBuffer &pairOf(StreamBuffer &buffer);
  void followArray();
  std::size_t arrayChannels() const { return array_->geometry().channelCount(); }
  void changed();
  void updateCorrelating();
  void restartAnalysis();
  void followGeometry();
  void deliverPlayback(std::chrono::nanoseconds passed);
  // True while the output has no room for the next buffer and may still hold the play back.
  bool outputIsBehind(std::int64_t due) const;
  void endPlayback(const std::string &fault, bool requested);
  void bandGainChanged(std::size_t band);
  void makeLowBandSpectrum(std::int32_t rate);
  void meterWeightChanged();
  WaveFormat recordedFormat() const;
  std::string baseText() const;
  RecordingLimit recordingLimit() const;
  void recordingTick();
  void backgroundTick();

  CaptureDevice *device_;
  SessionParts parts_;
  SessionListener &listener_;
  std::unique_ptr<Events> events_;
  SessionSettings settings_;
  FftwSignalProcessor dsp_;
  FftSpectrum spectrum_;
  // A longer transform of the same input for the bands too narrow for the spectrum's lines;
  // none at rates where every band holds one.
  std::unique_ptr<FftSpectrum> lowBandSpectrum_;
  FftPlanning planning_;
  BandEqualizer equalizer_;
  StreamAnalysis analysis_;
  // The array's analysis behind the equalizer; none for a pair.
  std::unique_ptr<ArrayStreamAnalysis> array_;
  StreamBuffer pairBuffer_;
  FilePlayback playback_;
  std::unique_ptr<Recorder> recorder_;
  std::array<BandGain, kBandSliderCount> bandGain_;
  BandSliders bandSliders_{};
  BandState bands_;
  BandPowerAverage bandPower_;
  StreamBuffer captureBuffer_;
  std::int64_t liveFrames_ = 0;
  LiveStreamClock liveClock_;
  bool made_ = false;
  bool stoppingOnRequest_ = false;
  std::string startFault_;
  std::optional<double> shownDelayMs_;

  Timer recordingTimer_{std::chrono::milliseconds(defaults::kRecordingProgressMs)};
  Timer backgroundTimer_{std::chrono::milliseconds(defaults::kBackgroundSubtractionMs), {}, true};
  Timer detectionHold_{std::chrono::milliseconds(defaults::kTriggerHoldMs)};

  std::optional<PlayedFile> played_;
  std::chrono::nanoseconds playClock_{0};
  // The whole file is read; the output plays out the rest until outputDeadline_ at the latest.
  bool fileRead_ = false;
  std::chrono::nanoseconds outputDeadline_{0};
  std::string endFault_;
  std::int64_t lastBufferFrames_ = 0;
};

} // namespace bs
