#include "gui/window/session_view.h"

#include "analysis/bearing.h"
#include "base/rounding.h"
#include "dsp/level_meter.h"
#include "gui/widgets/bearing_scene_widget.h"
#include "gui/widgets/graph_widget.h"
#include "gui/widgets/indicator_light.h"
#include "gui/widgets/level_meter_widget.h"
#include "gui/widgets/qt_controls.h"
#include "gui/widgets/spectrogram_widget.h"
#include "gui/widgets/spectrum_view.h"
#include "gui/window/array_window.h"
#include "gui/window/bearing_history_window.h"

#include <QLineEdit>
#include <QObject>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <limits>

namespace bs {

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
constexpr int kReadoutIntervalMs = 40;

// A readout shown anew only when its text changes: setting the same text again would repaint
// the box all the same.
void showText(QLineEdit *box, const QString &text) {
  if (box->text() != text) {
    box->setText(text);
  }
}

// A bearing's standard deviation in two figures, and no finer than a hundredth of a degree.
QString bearingSpreadText(double degrees) {
  return degrees < 0.01 ? QObject::tr("< 0.01") : QString::number(degrees, 'g', 2);
}

// A delay's standard deviation in two figures, in microseconds when it is that small.
QString spreadText(double milliseconds) {
  return milliseconds < 0.1
             ? QObject::tr("%1 \u00b5s").arg(QString::number(milliseconds * 1000.0, 'g', 2))
             : QObject::tr("%1 ms").arg(QString::number(milliseconds, 'g', 2));
}

} // namespace

SessionView::SessionView(Controls &controls, const ListeningSession &session)
    : c_(controls), session_(session),
      levelReadouts_(controls.rmsBoxes[0], kReadoutIntervalMs, [this] { showLevels(); }) {
  c_.spectrumView->showSpectrum(session_.spectrum().lines());
  c_.spectrogram->setSampleRate(session_.settings().input.rate);
  c_.spectrogram->setFftLength(c_.fftLengthEdit->value());
  c_.levelMeters[0]->setChannel(ChannelChoice::Left);
  c_.levelMeters[1]->setChannel(ChannelChoice::Right);
  connectSpectrogramControls();
  // The plots read in their own units before the first sound: the band edges, and the
  // delays of the starting block.
  const std::vector<double> &edges = session_.bands().edges;
  if (!edges.empty()) {
    c_.bandPowerPlot->setKeyRange(edges.front(), edges.back());
  }
  showLagAxis(session_.blockLength(), session_.soundRate());
}

void SessionView::say(const QString &message) const {
  if (showMessage) {
    showMessage(message);
  }
}

void SessionView::connectSpectrogramControls() {
  QtNumberEdit *fft = c_.fftLengthEdit;
  QObject::connect(fft, &QtNumberEdit::numberChanged, c_.spectrogram,
                   [this](std::int32_t length) { c_.spectrogram->setFftLength(length); });
  QObject::connect(c_.fftDoubleButton, &QPushButton::clicked, fft,
                   [fft] { fft->setValue(fft->value() * 2); });
  QObject::connect(c_.fftHalveButton, &QPushButton::clicked, fft,
                   [fft] { fft->setValue(roundToInt32(fft->value() / 2.0)); });
  SpectrogramWidget *spectrogram = c_.spectrogram;
  QObject::connect(c_.expandButton, &QPushButton::clicked, spectrogram, [spectrogram] {
    spectrogram->setZoom(std::min(spectrogram->zoom() * 2, SpectrogramWidget::kMaxZoom));
  });
  QObject::connect(c_.contractButton, &QPushButton::clicked, spectrogram, [spectrogram] {
    if (spectrogram->zoom() > 1) {
      spectrogram->setZoom(roundToInt32(spectrogram->zoom() / 2.0));
    }
  });
  QObject::connect(
      c_.displayChannelChoice, &QButtonGroup::idClicked, spectrogram, [spectrogram](int index) {
        spectrogram->setChannel(index == 0 ? ChannelChoice::Left : ChannelChoice::Right);
      });
}

void SessionView::correlated(const CorrelationRun &run, const CorrelationInputs &inputs,
                             std::int64_t blockEndFrame) {
  c_.correlatingLight->setValue(true);
  plotLags(run.lagPlot, inputs);
  if (run.detected) {
    showText(c_.delayBox, QString::fromStdString(delayText(run.delayMs)));
    shownDelaySdMs_ = run.delaySdMs;
    // A bearing that the detection cannot give would otherwise leave the last one standing.
    if (showBearing(run.delayMs, session_.settings())) {
      noBearingSaid_ = false;
    } else if (!noBearingSaid_) {
      noBearingSaid_ = true;
      clearBearing();
      say(QObject::tr("No bearing: the delay detected, %1 ms, is longer than Separation (m) / "
                      "Speed Sound allows (%2 ms).")
              .arg(QString::fromStdString(delayText(run.delayMs)))
              .arg(reachMs_, 0, 'f', 2));
    }
    c_.triggerLight->setValue(true);
  }
  c_.correlatingLight->setValue(false);
  if (history_ != nullptr) {
    history_->record(run, inputs, blockEndFrame, session_.utcOfFrame(blockEndFrame),
                     sourceOfRuns());
  }
}

std::shared_ptr<const std::string> SessionView::sourceOfRuns() {
  const std::string source = session_.playing() ? session_.playedFile()->path : "live";
  // One text shared by all the runs of a stream.
  if (source_ == nullptr || *source_ != source) {
    source_ = std::make_shared<const std::string>(source);
  }
  return source_;
}

void SessionView::detectionHoldEnded() { c_.triggerLight->setValue(false); }

void SessionView::plotLags(std::span<const double> lagPlot, const CorrelationInputs &inputs) {
  // The plot reads as delay in milliseconds, zero in the middle; its elements keep their
  // layout, so the two zero lags both sit at 0.
  const std::int32_t rate = inputs.rate;
  const auto blockLength = static_cast<std::int32_t>(2 * (lagPlot.size() - 1));
  delaysMs_.resize(lagPlot.size());
  for (std::size_t i = 0; i < lagPlot.size(); ++i) {
    delaysMs_[i] = rate > 0
                       ? 1000.0 * lagIndexToDelay(static_cast<std::int32_t>(i), blockLength) / rate
                       : kNoValue;
  }
  c_.lagPlot->plotPairs(delaysMs_, lagPlot);
  lagsShown_ = true;
  // A single distant source gives delays within the separation over the speed of sound.
  const double reach = inputs.speedOfSound && inputs.separation
                           ? 1000.0 * *inputs.separation / *inputs.speedOfSound
                           : kNoValue;
  c_.lagPlot->shadeKeys(-reach, reach);
  c_.lagPlot->drawLevel(inputs.threshold ? static_cast<double>(*inputs.threshold) : kNoValue);
  if (!(reach == reachMs_) && !(std::isnan(reach) && std::isnan(reachMs_))) {
    reachMs_ = reach;
    applyLagView();
  }
}

void SessionView::showLagAxis(std::int32_t blockLength, std::int32_t rate) {
  if (rate <= 0) {
    return;
  }
  // The block's lags run a quarter of its length either way.
  const double edgeMs = 1000.0 * (blockLength / 4) / rate;
  c_.lagPlot->setKeyRange(-edgeMs, edgeMs);
}

void SessionView::showReachableDelaysOnly(bool only) {
  reachableOnly_ = only;
  applyLagView();
}

void SessionView::applyLagView() {
  // A margin either side keeps the edges of the possible delays in view.
  constexpr double kMargin = 1.5;
  if (reachableOnly_ && reachMs_ > 0.0) {
    c_.lagPlot->setKeyView(-kMargin * reachMs_, kMargin * reachMs_);
  } else {
    c_.lagPlot->setKeyView(kNoValue, kNoValue);
    if (!lagsShown_) {
      showLagAxis(session_.blockLength(), session_.soundRate());
    }
  }
}

bool SessionView::showBearing(double delayMs, const SessionSettings &settings) {
  const TransducerSettings &transducers = settings.correlation.transducers;
  const std::optional<double> bearing = bearingOfDelay(delayMs, transducers.speedOfSound,
                                                       transducers.separation, transducers.reflect);
  c_.bearingScene->showBearing(bearing);
  if (!bearing) {
    return false;
  }
  showText(c_.bearingBox, bearingText(*bearing));
  // How good the bearing is goes beside the box's own help, without moving anything.
  if (boxTip_.isNull()) {
    boxTip_ = c_.bearingBox->toolTip();
  }
  QString tip = boxTip_;
  if (shownDelaySdMs_) {
    const double sd =
        bearingSd(*bearing, *shownDelaySdMs_, transducers.speedOfSound, transducers.separation);
    tip += QObject::tr("\nThis one: %1 deg \u00b1 %2 deg (one standard deviation; delay %3 ms "
                       "\u00b1 %4)")
               .arg(QString::number(*bearing, 'f', 2), bearingSpreadText(sd),
                    QString::number(delayMs, 'f', 4), spreadText(*shownDelaySdMs_));
  }
  c_.bearingBox->setToolTip(tip);
  return true;
}

void SessionView::settingsChanged(const SessionSettings &settings) {
  showArraySettings();
  if (settings.input.rate != liveRate_) {
    liveRate_ = settings.input.rate;
    if (!session_.playing()) {
      c_.spectrogram->setSampleRate(liveRate_);
    }
  }
  const CorrelationInputs inputs = session_.correlationInputs();
  reachMs_ = inputs.speedOfSound && inputs.separation
                 ? 1000.0 * *inputs.separation / *inputs.speedOfSound
                 : kNoValue;
  if (!lagsShown_) {
    showLagAxis(session_.blockLength(), session_.soundRate());
  }
  applyLagView();
  // No peak passes the highest threshold: the bearing shown could never be renewed.
  const bool impossible = inputs.threshold && *inputs.threshold >= kCoefficientScale;
  if (impossible && !detectionImpossible_) {
    clearBearing();
    say(QObject::tr("Nothing can be detected: no correlation peak rises above a Peak Detect "
                    "Threshold of %1, the highest.")
            .arg(*inputs.threshold));
  }
  detectionImpossible_ = impossible;
  const TransducerSettings &now = settings.correlation.transducers;
  const bool moved =
      now.speedOfSound != shownWith_.speedOfSound || now.separation != shownWith_.separation;
  shownWith_ = now;
  const std::optional<double> shown = session_.shownDelayMs();
  if (!moved || settings.unusable.any() || !shown || c_.bearingBox->text().isEmpty()) {
    return;
  }
  // The bearing follows the new geometry at once rather than at the next detection.
  if (!showBearing(*shown, settings)) {
    clearBearing();
    say(QObject::tr("No bearing: the delay shown is longer than Separation (m) / Speed Sound "
                    "allows."));
  }
}

void SessionView::clearBearing() {
  c_.bearingBox->clear();
  if (!boxTip_.isNull()) {
    c_.bearingBox->setToolTip(boxTip_);
  }
  c_.bearingScene->clearBearing();
}

void SessionView::clearCorrelation() {
  c_.lagPlot->plotPairs({}, {});
  lagsShown_ = false;
  showLagAxis(session_.blockLength(), session_.soundRate());
  applyLagView();
  c_.delayBox->clear();
  c_.triggerLight->setValue(false);
  clearBearing();
}

void SessionView::samplesTaken(std::span<const std::int16_t> samples) {
  c_.spectrogram->feedPcm(samples);
}

void SessionView::levelsMetered(const std::array<double, 2> &rmsThousands) {
  meteredRms_ = rmsThousands;
  levelReadouts_.request();
}

void SessionView::showLevels() {
  // The boxes' own rounding carries into the decibels.
  for (std::size_t channel = 0; channel < 2; ++channel) {
    c_.rmsBoxes[channel]->showReading(meteredRms_[channel]);
  }
  for (std::size_t channel = 0; channel < 2; ++channel) {
    c_.decibelBoxes[channel]->showReading(levelDecibels(c_.rmsBoxes[channel]->value()));
  }
}

void SessionView::bufferPassed(const StreamBuffer &buffer) {
  for (LevelMeterWidget *meter : c_.levelMeters) {
    meter->feed(buffer);
  }
}

void SessionView::bandPowerUpdated(std::span<const double> edges, std::span<const double> power) {
  c_.bandPowerPlot->plotPairs(edges, power);
  c_.spectrumView->showSpectrum(session_.spectrum().lines());
}

void SessionView::clearLiveDisplays() {
  for (LevelMeterWidget *meter : c_.levelMeters) {
    meter->clear();
  }
  levelReadouts_.cancel();
  for (std::size_t channel = 0; channel < 2; ++channel) {
    c_.rmsBoxes[channel]->setValue(0.0);
    c_.decibelBoxes[channel]->setValue(kSilenceDb);
  }
  c_.spectrumView->clear();
  c_.bandPowerPlot->plotPairs({}, {});
}

void SessionView::showLiveSpectrum() { c_.spectrumView->showSpectrum(session_.spectrum().lines()); }

void SessionView::showSoundOf(ChannelMode mode, std::int32_t rate) {
  c_.spectrogram->setMode(mode);
  c_.spectrogram->setSampleRate(rate);
}

void SessionView::showRateOf(std::int32_t rate) { c_.spectrogram->setSampleRate(rate); }

void SessionView::showInputMode(bool stereo) {
  LevelMeterWidget *first = c_.levelMeters[0];
  if (!stereo) {
    first->setChannel(ChannelChoice::Both);
    first->setMode(ChannelMode::Mono);
    c_.levelMeters[1]->setEnabled(false);
    c_.spectrogram->setChannel(ChannelChoice::Both);
    c_.spectrogram->setMode(ChannelMode::Mono);
  } else {
    first->setChannel(ChannelChoice::Left);
    first->setMode(ChannelMode::Stereo);
    c_.levelMeters[1]->setEnabled(true);
    c_.spectrogram->setChannel(ChannelChoice::Left);
  }
  for (QRadioButton *option : c_.displayChannelButtons) {
    option->setEnabled(stereo);
  }
  if (stereo) {
    c_.spectrogram->setChannel(ChannelChoice::Left);
  }
}

void SessionView::showArraySettings() {
  if (array_ != nullptr) {
    array_->showArray(session_.arrayGeometry());
    array_->setThreshold(session_.arrayInputs().threshold);
  }
}

void SessionView::arrayDirected(const ArrayRun &run) {
  if (array_ == nullptr) {
    return;
  }
  // A response costs a search round the circle: asked for only while it is seen.
  responses_.resize(array_->wantsResponses() ? run.directions.size() : 0);
  for (std::size_t group = 0; group < responses_.size(); ++group) {
    responses_[group].resize(kResponseParts);
    session_.steeredResponse(group, responses_[group]);
  }
  array_->addRun(run, responses_);
}

} // namespace bs
