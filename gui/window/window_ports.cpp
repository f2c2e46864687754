#include "gui/window/window_ports.h"

#include "gui/widgets/bearing_scene_widget.h"
#include "gui/widgets/graph_widget.h"
#include "gui/widgets/indicator_light.h"
#include "gui/widgets/qt_controls.h"
#include "gui/widgets/twips.h"

namespace bs {

namespace {

std::string textOf(const QLineEdit *box) { return box->text().toStdString(); }

} // namespace

WindowPorts::WindowPorts(Controls &controls, Spectrogram &spectrogram, QTimer &triggerTimer,
                         QTimer &writeFileTimer)
    : c_(controls), spectrogram_(spectrogram), triggerTimer_(triggerTimer),
      writeFileTimer_(writeFileTimer) {}

bool WindowPorts::saving() const { return recorder != nullptr && recorder->saving(); }

void WindowPorts::saveBuffer(const StreamBuffer &buffer) {
  if (recorder != nullptr) {
    recorder->saveBuffer(buffer);
  }
}

void WindowPorts::feedSpectrogram(std::span<const std::int16_t> samples) {
  spectrogram_.feedPcm(samples);
}

bool WindowPorts::stereoInput() const { return c_.inMode[1]->isChecked(); }

bool WindowPorts::correlationOn() const { return c_.chkCrossCorr->isChecked(); }

void WindowPorts::crossCorrelate() {
  if (correlator != nullptr) {
    correlator->crossCorrelate();
  }
}

double WindowPorts::showRms(int channel, double rms) {
  QtDecimalEdit *box = c_.rms[static_cast<std::size_t>(channel)];
  box->setValue(rms);
  return box->value();
}

void WindowPorts::showDecibels(int channel, double decibels) {
  c_.dB[static_cast<std::size_t>(channel)]->setValue(decibels);
}

std::string WindowPorts::thresholdText() const { return textOf(c_.peakThreshold); }

std::int32_t WindowPorts::delayRate() const {
  return soundRate ? soundRate() : c_.digitRate->value();
}

BearingSettings WindowPorts::bearingSettings() const {
  BearingSettings settings;
  settings.speedOfSound = textOf(c_.cSound);
  settings.separation = textOf(c_.dXDucers);
  settings.reflect = c_.chkReflect->isChecked();
  settings.scene.x1Left = pixelsToTwips(c_.x1->x());
  settings.scene.x1Top = pixelsToTwips(c_.x1->y());
  settings.scene.x2Left = pixelsToTwips(c_.x2->x());
  settings.scene.sceneHeight = c_.scene->heightTwips();
  return settings;
}

void WindowPorts::setDoingCross(bool lit) { c_.btnDoingCross->setValue(lit); }

void WindowPorts::plotLags(std::span<const double> lagPlot) {
  c_.crossPowerSpectrum->plotValues(lagPlot);
}

void WindowPorts::showDelay(const std::string &text) {
  c_.delayMS->setText(QString::fromStdString(text));
}

void WindowPorts::showBearing(const std::string &text) {
  c_.bearVal->setText(QString::fromStdString(text));
}

void WindowPorts::drawScene(std::span<const SceneLine> lines) { c_.scene->setLines(lines); }

void WindowPorts::setTriggering(bool lit) { c_.triggering->setValue(lit); }

void WindowPorts::enableTriggerTimer(bool enabled) {
  if (enabled) {
    triggerTimer_.start();
  } else {
    triggerTimer_.stop();
  }
}

void WindowPorts::showBlockSize(const std::string &samples, const std::string &milliseconds) {
  c_.blockSizeValue->setText(QString::fromStdString(samples));
  c_.blockSizeMS->setText(QString::fromStdString(milliseconds));
}

void WindowPorts::savingSwitched(bool on) {
  c_.btnActive->setText(QString::fromLatin1(on ? kSavingCaption : kNotSavingCaption));
  // The progress timer runs from the first file on until capture stops.
  if (on && !writeFileTimer_.isActive()) {
    writeFileTimer_.start();
  }
}

void WindowPorts::stopSavingOffered(bool offered) { c_.btnStopSaving->setEnabled(offered); }

void WindowPorts::fileStarted(const std::string &name) {
  c_.fileNm->setText(QString::fromStdString(name));
}

void WindowPorts::progress(const RecordingProgress &progress) {
  c_.fileSizeBytes->setValue(progress.kbWritten);
  if (progress.gaugePosition) {
    c_.fileGauge->setProgress(*progress.gaugePosition);
  }
}

std::string WindowPorts::baseFileText() const { return textOf(c_.baseFileNm); }

RecordingLimit WindowPorts::recordingLimit() const {
  return {c_.chkSizeLimit->isChecked(), c_.maxFileSizeBytes->value()};
}

void WindowPorts::recordingError(const std::string &message) {
  if (showMessage) {
    showMessage(QString::fromStdString(message));
  }
}

} // namespace bs
