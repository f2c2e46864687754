#pragma once

#include "analysis/band_power.h"
#include "analysis/bands.h"
#include "base/capture_device.h"
#include "base/plain_controls.h"
#include "base/wave_files.h"
#include "dsp/band_equalizer.h"
#include "dsp/fft_spectrum.h"
#include "dsp/fftw_signal_processor.h"
#include "recording/recorder.h"
#include "session/defaults.h"
#include "session/stream_analysis.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace bs {

// What a front end sees of a listening session, beyond the analysis of its stream. Each event
// has a body that shows nothing.
class SessionListener : public AnalysisListener {
public:
  // A live buffer behind the equalizer, once the analysis and the recorder have had it.
  virtual void bufferPassed(const StreamBuffer & /*buffer*/) {}
  // The bands' averaged power after a live buffer: one value per band edge.
  virtual void bandPowerUpdated(std::span<const double> /*edges*/,
                                std::span<const double> /*power*/) {}
};

// One listening session: the live chain from the capture device's buffers to the displays and
// the recorder, and the played files' path through the same analysis.
//
// The live chain is fixed: the spectrum sees the input ahead of the equalizer, everything else
// (the recorder first, then the analysis, the level meters and the band power) behind it. The
// band gains live here, in one slider per band; the window's sliders show them and move them.
// The timers' work is done when a front end says its time has come: the window from its
// timers, the listening station from the sound's own clock.
class ListeningSession {
public:
  ListeningSession(CaptureDevice &device, WaveWriter &writer, RecordingObserver &recording,
                   SessionListener &listener, std::int32_t rate, FftPlanning planning);
  ~ListeningSession();
  ListeningSession(const ListeningSession &) = delete;
  ListeningSession &operator=(const ListeningSession &) = delete;

  // Captures from another device from now on; its recorder starts with no file. Capture on
  // the device used so far must have stopped.
  void useDevice(CaptureDevice &device);

  // One captured buffer through the live chain; the equalizer works on it in place. While a
  // file plays, live buffers are equalized and recorded as always but not analysed, so that
  // the two streams never meet in one correlation block.
  void push(StreamBuffer &buffer);
  // A played file takes the analysis from now on, or gives it back to the live sound; either
  // way the correlation block starts empty.
  void setFilePlaying(bool playing);
  bool filePlaying() const { return filePlaying_; }
  // Frames of live sound taken since the session began.
  std::int64_t liveFrames() const { return liveFrames_; }

  // The rate of the live sound: the equalizer, the spectrum and the meters follow it.
  void setSampleRate(std::int32_t rate);
  void setAveragingSeconds(std::int32_t seconds);
  std::int32_t averagingSeconds() const { return averagingSeconds_; }

  // The bands from 100 Hz to half the rate given as text, with a preset's gains; false, and
  // nothing changed, when the text is not a number.
  bool layOutBands(std::int16_t presetCode, std::string_view rateText, double lowPassKhz,
                   double highPassKhz);
  void resetBands() { resetFilter(bands_, bandSliders_); }
  void setBandGain(std::size_t band, std::int32_t gainDb) { bandGain_[band].setValue(gainDb); }
  const Slider &bandGain(std::size_t band) const { return bandGain_[band]; }
  const BandState &bands() const { return bands_; }
  // Switches the equalizer over; true when it is then on.
  bool toggleEqualizer();

  // Recording progress: shows the count and rolls over at the limit, to a file named from
  // `baseText`.
  void recordingTick(const RecordingLimit &limit, const std::string &baseText) {
    recorder_->progressTick(limit, baseText);
  }
  // Background subtraction: with AFC on, each band cut in proportion to its averaged power.
  void backgroundTick(const BackgroundSubtraction &settings);

  StreamAnalysis &analysis() { return analysis_; }
  const StreamAnalysis &analysis() const { return analysis_; }
  Recorder &recorder() { return *recorder_; }
  const Recorder &recorder() const { return *recorder_; }
  FftSpectrum &spectrum() { return spectrum_; }
  BandEqualizer &equalizer() { return equalizer_; }

private:
  void meterWeightChanged();

  CaptureDevice *device_;
  WaveWriter &writer_;
  RecordingObserver &recordingObserver_;
  SessionListener &listener_;
  FftwSignalProcessor dsp_;
  FftSpectrum spectrum_;
  BandEqualizer equalizer_;
  StreamAnalysis analysis_;
  std::unique_ptr<Recorder> recorder_;
  std::array<PlainSlider, kBandSliderCount> bandGain_;
  BandSliders bandSliders_{};
  BandState bands_;
  BandPowerAverage bandPower_;
  std::int32_t averagingSeconds_;
  std::int64_t liveFrames_ = 0;
  bool filePlaying_ = false;
};

} // namespace bs
