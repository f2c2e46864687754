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
                         QTimer &recordingTimer)
    : c_(controls), spectrogram_(spectrogram), triggerTimer_(triggerTimer),
      recordingTimer_(recordingTimer) {}

void WindowPorts::saveBuffer(const StreamBuffer &buffer) {
  if (recorder != nullptr) {
    recorder->saveBuffer(buffer);
  }
}

void WindowPorts::feedSpectrogram(std::span<const std::int16_t> samples) {
  spectrogram_.feedPcm(samples);
}

bool WindowPorts::stereoInput() const { return c_.inputModeButtons[1]->isChecked(); }

bool WindowPorts::correlationOn() const { return c_.correlateCheck->isChecked(); }

void WindowPorts::crossCorrelate() {
  if (correlator != nullptr) {
    correlator->crossCorrelate();
  }
}

double WindowPorts::showRms(int channel, double rms) {
  QtDecimalEdit *box = c_.rmsBoxes[static_cast<std::size_t>(channel)];
  box->setValue(rms);
  return box->value();
}

void WindowPorts::showDecibels(int channel, double decibels) {
  c_.decibelBoxes[static_cast<std::size_t>(channel)]->setValue(decibels);
}

std::string WindowPorts::thresholdText() const { return textOf(c_.thresholdEdit); }

std::int32_t WindowPorts::delayRate() const {
  return soundRate ? soundRate() : c_.sampleRateEdit->value();
}

BearingSettings WindowPorts::bearingSettings() const {
  BearingSettings settings;
  settings.speedOfSound = textOf(c_.speedOfSoundEdit);
  settings.separation = textOf(c_.separationEdit);
  settings.reflect = c_.reflectCheck->isChecked();
  settings.scene.x1Left = pixelsToTwips(c_.leftMark->x());
  settings.scene.x1Top = pixelsToTwips(c_.leftMark->y());
  settings.scene.x2Left = pixelsToTwips(c_.rightMark->x());
  settings.scene.sceneHeight = c_.bearingScene->heightTwips();
  return settings;
}

void WindowPorts::setDoingCross(bool lit) { c_.correlatingLight->setValue(lit); }

void WindowPorts::plotLags(std::span<const double> lagPlot) { c_.lagPlot->plotValues(lagPlot); }

void WindowPorts::showDelay(const std::string &text) {
  c_.delayBox->setText(QString::fromStdString(text));
}

void WindowPorts::showBearing(const std::string &text) {
  c_.bearingBox->setText(QString::fromStdString(text));
}

void WindowPorts::drawScene(std::span<const SceneLine> lines) { c_.bearingScene->setLines(lines); }

void WindowPorts::setTriggering(bool lit) { c_.triggerLight->setValue(lit); }

void WindowPorts::enableTriggerTimer(bool enabled) {
  if (enabled) {
    triggerTimer_.start();
  } else {
    triggerTimer_.stop();
  }
}

void WindowPorts::showBlockSize(const std::string &samples, const std::string &milliseconds) {
  c_.blockSamplesBox->setText(QString::fromStdString(samples));
  c_.blockMillisecondsBox->setText(QString::fromStdString(milliseconds));
}

void WindowPorts::setActiveCaption(const std::string &caption) {
  c_.savingIndicator->setText(QString::fromStdString(caption));
}

void WindowPorts::setStopSavingEnabled(bool enabled) { c_.stopSavingButton->setEnabled(enabled); }

void WindowPorts::setFileNameText(const std::string &name) {
  c_.fileNameBox->setText(QString::fromStdString(name));
}

std::string WindowPorts::baseFileText() const { return textOf(c_.baseFolderEdit); }

bool WindowPorts::sizeLimitTicked() const { return c_.limitFileSizeCheck->isChecked(); }

void WindowPorts::setWriteTimerEnabled(bool enabled) {
  if (enabled) {
    if (!recordingTimer_.isActive()) {
      recordingTimer_.start();
    }
  } else {
    recordingTimer_.stop();
  }
}

void WindowPorts::showRecordingError(const std::string &message) {
  if (showMessage) {
    showMessage(QString::fromStdString(message));
  }
}

} // namespace bs
