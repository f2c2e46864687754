#pragma once

#include "analysis/buffer_handler.h"
#include "analysis/correlator.h"
#include "base/displays.h"
#include "gui/window/controls.h"
#include "recording/recorder.h"

#include <QTimer>

#include <functional>

namespace bs {

class Recorder;

// The buffer handlers, the correlator and the recorder read and write the window through
// these; each call is a control read or written, nothing more.
class WindowPorts final : public BufferHandlerPort,
                          public CorrelatorPort,
                          public RecordingObserver {
public:
  WindowPorts(Controls &controls, Spectrogram &spectrogram, QTimer &triggerTimer,
              QTimer &writeFileTimer);

  // Set once the recorder and the correlator exist.
  Recorder *recorder = nullptr;
  Correlator *correlator = nullptr;
  // The rate of the sound in the correlation block: the file's while one plays.
  std::function<std::int32_t()> soundRate;
  // Every message for the operator goes through here.
  std::function<void(const QString &)> showMessage;

  // Buffer handlers.
  bool saving() const override;
  void saveBuffer(const StreamBuffer &buffer) override;
  void feedSpectrogram(std::span<const std::int16_t> samples) override;
  bool stereoInput() const override;
  bool correlationOn() const override;
  void crossCorrelate() override;
  double showRms(int channel, double rms) override;
  void showDecibels(int channel, double decibels) override;

  // Correlator.
  std::string thresholdText() const override;
  std::int32_t delayRate() const override;
  BearingSettings bearingSettings() const override;
  void setDoingCross(bool lit) override;
  void plotLags(std::span<const double> lagPlot) override;
  void showDelay(const std::string &text) override;
  void showBearing(const std::string &text) override;
  void drawScene(std::span<const SceneLine> lines) override;
  void setTriggering(bool lit) override;
  void enableTriggerTimer(bool enabled) override;
  void showBlockSize(const std::string &samples, const std::string &milliseconds) override;

  // Recorder.
  void fileStarted(const std::string &name) override;
  void savingSwitched(bool on) override;
  void recordingError(const std::string &message) override;
  void stopSavingOffered(bool offered) override;
  void progress(const RecordingProgress &progress) override;
  // What the recorder is given: the base text as typed, and the size limit.
  std::string baseFileText() const;
  RecordingLimit recordingLimit() const;

private:
  Controls &c_;
  Spectrogram &spectrogram_;
  QTimer &triggerTimer_;
  QTimer &writeFileTimer_;
};

} // namespace bs
