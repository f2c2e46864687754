#pragma once

#include "analysis/buffer_handler.h"
#include "analysis/correlator.h"
#include "analysis/form_state.h"
#include "app/analysis_options.h"
#include "dsp/fftw_signal_processor.h"
#include "session/settings.h"

#include <cstdint>
#include <cstdio>

namespace bs {

// The header of the rows that every correlation run writes.
inline constexpr const char *kCorrelationCsvHeader = "time_s,delay_ms,peak,detected,bearing_deg\n";

// Plays the role of the window for a command that has none: the buffer handler takes every
// buffer with stereo input and correlation on, and each correlation run becomes a CSV row
// instead of boxes, lights and a scene. What the window would show otherwise (levels, the
// spectrogram, the lag plot) goes nowhere.
class CorrelationStation : public BufferHandlerPort, public CorrelatorPort {
public:
  // `rate`: samples per second of the stream; the rows go to `rows`.
  CorrelationStation(const CorrelationSettings &settings, std::int32_t rate, std::FILE *rows,
                     BufferHandlerTraits traits, FftPlanning planning);

  // One buffer through the buffer handler; `framesBefore`: frames of the stream ahead of it.
  void handle(const StreamBuffer &buffer, std::int64_t framesBefore);

  std::int64_t runs() const { return runs_; }
  std::int64_t detections() const { return detections_; }
  FormState &state() { return state_; }

  // The buffer handler's side.
  void saveBuffer(const StreamBuffer &) override {}
  void feedSpectrogram(std::span<const std::int16_t>) override {}
  bool stereoInput() const override { return true; }
  bool correlationOn() const override { return true; }
  void crossCorrelate() override;
  double showRms(int, double rms) override { return rms; }
  void showDecibels(int, double) override {}

  // The correlator's side.
  std::string thresholdText() const override;
  std::int32_t delayRate() const override { return rate_; }
  BearingSettings bearingSettings() const override;
  void setDoingCross(bool) override {}
  void plotLags(std::span<const double>) override {}
  void showDelay(const std::string &) override {}
  void showBearing(const std::string &) override {}
  void drawScene(std::span<const SceneLine>) override {}
  void setTriggering(bool) override {}
  void enableTriggerTimer(bool) override {}
  void showBlockSize(const std::string &, const std::string &) override {}

protected:
  FormState state_;

private:
  void writeRow(double timeS, const CorrelationRun &run);

  CorrelationSettings settings_;
  std::int32_t rate_;
  std::FILE *rows_;
  FftwSignalProcessor dsp_;
  Correlator correlator_{state_, dsp_, *this};
  BufferHandler handler_;
  std::int64_t framesBefore_ = 0;
  std::int32_t fillBefore_ = 0;
  std::int64_t runs_ = 0;
  std::int64_t detections_ = 0;
};

} // namespace bs
