#include "gui/window/settings_controls.h"

#include "gui/widgets/block_size_stepper.h"
#include "gui/widgets/flagged.h"
#include "gui/widgets/qt_controls.h"
#include "gui/window/session_view.h"
#include "session/settings.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QStringList>

#include <bit>

namespace bs {

namespace {

std::string textOf(const QLineEdit *box) { return box->text().toStdString(); }

// Puts the value into a box unless its text already reads as that value, so that the
// operator's own way of writing it ("330.0") stays while it is typed.
template <typename T, typename Parse>
void showValue(QLineEdit *box, T value, bool unusable, Parse parse, const std::string &text) {
  const auto typed = parse(textOf(box));
  if (unusable || (typed && *typed == value)) {
    return;
  }
  const QSignalBlocker quiet(box);
  box->setText(QString::fromStdString(text));
  // A value longer than the box (an array's separation, say) shows its leading digits.
  box->setCursorPosition(0);
}

constexpr std::array<CrossWeighting, 2> kWeightings{CrossWeighting::Plain,
                                                    CrossWeighting::PhaseTransform};

} // namespace

SettingsControls::SettingsControls(Controls &controls, ListeningSession &session, SessionView &view,
                                   StatusLine &status)
    : QObject(controls.transducerGroup), c_(controls), session_(session), view_(view),
      status_(status) {
  connectTransducers();
  connectCorrelation();
  connectRecording();
  connectBands();
  connectBackground();
}

void SettingsControls::connectTransducers() {
  connect(c_.speedOfSoundEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
    session_.setSpeedOfSound(parseSpeedOfSound(text.toStdString()).value());
  });
  connect(c_.separationEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
    session_.setSeparation(parseSeparation(text.toStdString()).value());
  });
  connect(c_.reflectCheck, &QCheckBox::toggled, this, [this](bool on) { session_.setReflect(on); });
}

void SettingsControls::connectCorrelation() {
  connect(c_.thresholdEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
    session_.setThreshold(parseThreshold(text.toStdString()).value());
  });
  connect(c_.blockSizeStepper, &BlockSizeStepper::stepped, this,
          [this](std::int32_t value, std::int32_t previous) {
            session_.stepBlockSize(value > previous);
          });
  connect(c_.correlateCheck, &QCheckBox::toggled, this,
          [this](bool on) { session_.setCorrelate(on); });
}

void SettingsControls::addCorrelationMenu(QMenuBar *menus) {
  QMenu *correlation = menus->addMenu(tr("&Correlation"));
  correlation->setObjectName(QStringLiteral("correlationMenu"));
  QMenu *weighting = correlation->addMenu(tr("&Weighting"));
  auto *weightings = new QActionGroup(weighting);
  const std::array<QString, 2> captions{tr("&Plain"), tr("P&hase transform")};
  for (std::size_t i = 0; i < kWeightings.size(); ++i) {
    const CrossWeighting choice = kWeightings[i];
    QAction *action = weighting->addAction(captions[i]);
    action->setObjectName(
        QStringLiteral("weighting_%1").arg(QString::fromStdString(weightingName(choice))));
    action->setCheckable(true);
    weightings->addAction(action);
    connect(action, &QAction::triggered, this, [this, choice] { session_.setWeighting(choice); });
    weightingChoices_[i] = action;
  }
  subsampleChoice_ = correlation->addAction(tr("&Sub-sample delay"));
  subsampleChoice_->setObjectName(QStringLiteral("subsampleDelay"));
  subsampleChoice_->setCheckable(true);
  connect(subsampleChoice_, &QAction::toggled, this,
          [this](bool on) { session_.setSubsample(on); });
  show(session_.settings());
}

void SettingsControls::connectRecording() {
  connect(c_.baseFolderEdit, &QLineEdit::textChanged, this,
          [this](const QString &text) { session_.setFolder(text.toStdString()); });
  connect(c_.maxFileSizeKbEdit, &QtNumberEdit::numberChanged, this,
          [this](std::int32_t kilobytes) { session_.editSizeLimitKb(kilobytes); });
  connect(c_.maxFileSecondsEdit, &QtNumberEdit::numberChanged, this,
          [this](std::int32_t seconds) { session_.editFileSeconds(seconds); });
  connect(c_.limitFileSizeCheck, &QCheckBox::clicked, this,
          [this](bool on) { session_.setLimitOn(on); });
  connect(c_.sampleRateEdit, &QtNumberEdit::numberChanged, this,
          [this](std::int32_t rate) { rateChanged(rate); });
}

void SettingsControls::rateChanged(std::int32_t rate) {
  session_.setRate(rate);
  // The bands keep their layout until a preset lays them out again: at a higher rate the
  // sound above the top band passes unfiltered, and AFC does not see it.
  const std::vector<double> &edges = session_.bands().edges;
  const std::vector<double> atRate = bandEdges(static_cast<double>(rate / 2));
  if (!edges.empty() && atRate.size() != edges.size()) {
    status_.show(tr("Digitizing rate %1: the Filter bands still end at %2 kHz; Set Low Pass, "
                    "Set High Pass or Set Band Pass lays them out up to %3 kHz.")
                     .arg(rate)
                     .arg(edges.back() / 1000.0, 0, 'f', 1)
                     .arg(atRate.back() / 1000.0, 0, 'f', 1));
  }
}

void SettingsControls::connectBands() {
  for (std::size_t i = 0; i < c_.bandSliders.size(); ++i) {
    connect(c_.bandSliders[i], &QtSlider::gainChanged, this,
            [this, i](std::int32_t db) { session_.setBandGain(i, db); });
  }
  const std::array<BandPreset, 3> presets{BandPreset::LowPass, BandPreset::HighPass,
                                          BandPreset::BandPass};
  for (std::size_t i = 0; i < presets.size(); ++i) {
    const BandPreset preset = presets[i];
    connect(c_.bandPresetButtons[i], &QPushButton::clicked, this,
            [this, preset] { session_.layOutBands(preset); });
  }
  connect(c_.resetFilterButton, &QPushButton::clicked, this, [this] { session_.resetBands(); });
  connect(c_.equalizerButton, &QPushButton::clicked, this,
          [this] { session_.setEqualizer(!session_.settings().bands.equalizer); });
  connect(c_.lowPassKhzEdit, &QtDecimalEdit::valueChanged, this,
          [this](double khz) { session_.setLowPassKhz(khz); });
  connect(c_.highPassKhzEdit, &QtDecimalEdit::valueChanged, this,
          [this](double khz) { session_.setHighPassKhz(khz); });
}

void SettingsControls::connectBackground() {
  connect(c_.afcCheck, &QCheckBox::toggled, this, [this](bool on) { session_.setAfc(on); });
  connect(c_.useHighPassCheck, &QCheckBox::clicked, this,
          [this](bool on) { session_.setUseHighPass(on); });
  connect(c_.averagingSecondsEdit, &QtNumberEdit::numberChanged, this,
          [this](std::int32_t seconds) { session_.setAveragingSeconds(seconds); });
}

void SettingsControls::show(const SessionSettings &s) {
  const CorrelationSettings &correlation = s.correlation;
  const TransducerSettings &transducers = correlation.transducers;
  showValue(c_.speedOfSoundEdit, transducers.speedOfSound, s.unusable.speedOfSound,
            parseSpeedOfSound, settingText(transducers.speedOfSound));
  showValue(c_.separationEdit, transducers.separation, s.unusable.separation, parseSeparation,
            settingText(transducers.separation));
  showValue(c_.thresholdEdit, correlation.threshold, s.unusable.threshold, parseThreshold,
            std::to_string(correlation.threshold));
  const auto tick = [](QAbstractButton *box, bool on) {
    const QSignalBlocker quiet(box);
    box->setChecked(on);
  };
  tick(c_.reflectCheck, transducers.reflect);
  tick(c_.correlateCheck, s.correlate);
  c_.blockSizeStepper->setValue(
      std::countr_zero(static_cast<std::uint32_t>(session_.blockLength())));
  showBlockSize();
  for (std::size_t i = 0; i < kWeightings.size(); ++i) {
    if (weightingChoices_[i] != nullptr) {
      weightingChoices_[i]->setChecked(correlation.weighting == kWeightings[i]);
    }
  }
  if (subsampleChoice_ != nullptr) {
    const QSignalBlocker quiet(subsampleChoice_);
    subsampleChoice_->setChecked(correlation.subsample);
  }

  if (c_.baseFolderEdit->text().toStdString() != s.recording.folder) {
    const QSignalBlocker quiet(c_.baseFolderEdit);
    c_.baseFolderEdit->setText(QString::fromStdString(s.recording.folder));
  }
  const auto number = [](QtNumberEdit *edit, std::int32_t value) {
    const QSignalBlocker quiet(edit);
    edit->setValue(value);
  };
  number(c_.maxFileSizeKbEdit, s.recording.sizeLimitKb);
  number(c_.maxFileSecondsEdit, session_.fileSeconds());
  c_.fileProgressGauge->setMaxValue(s.recording.sizeLimitKb);
  tick(c_.limitFileSizeCheck, s.recording.limitOn);
  number(c_.sampleRateEdit, s.input.rate);

  number(c_.averagingSecondsEdit, s.background.averagingSeconds);
  tick(c_.afcCheck, s.background.afc);
  tick(c_.useHighPassCheck, s.background.useHighPass);
  const auto decimal = [](QtDecimalEdit *edit, double value) {
    const QSignalBlocker quiet(edit);
    edit->setValue(value);
  };
  decimal(c_.lowPassKhzEdit, s.bands.lowPassKhz);
  decimal(c_.highPassKhzEdit, s.bands.highPassKhz);
  showBandGains(s.bands);
  if (s.unusable != flagged_) {
    flagged_ = s.unusable;
    flagNumberBoxes(s);
  }
}

void SettingsControls::showBandGains(const BandSettings &bands) {
  for (std::size_t i = 0; i < c_.bandSliders.size(); ++i) {
    QtSlider *slider = c_.bandSliders[i];
    const bool laidOut = i < bands.gainsDb.size();
    if (laidOut) {
      const QSignalBlocker quiet(slider);
      slider->setValue(bands.gainsDb[i]);
    }
    slider->setVisible(laidOut);
  }
  c_.equalizerButton->setText(equalizerCaption(bands.equalizer));
}

void SettingsControls::showBlockSize() {
  const BlockSizeTexts texts = blockSizeTexts(session_.blockLength(), session_.soundRate());
  c_.blockSamplesBox->setText(QString::fromStdString(texts.samples));
  c_.blockMillisecondsBox->setText(QString::fromStdString(texts.milliseconds));
}

void SettingsControls::flagNumberBoxes(const SessionSettings &settings) {
  struct Box {
    QLineEdit *edit;
    const char *name;
    bool unusable;
  };
  QStringList problems;
  for (const Box &box :
       {Box{c_.speedOfSoundEdit, "Speed Sound", settings.unusable.speedOfSound},
        Box{c_.separationEdit, "Separation (m)", settings.unusable.separation},
        Box{c_.thresholdEdit, "Peak Detect Threshold", settings.unusable.threshold}}) {
    setFlagged(box.edit, box.unusable);
    if (box.unusable) {
      problems << tr("%1 is not a usable number").arg(QString::fromLatin1(box.name));
    }
  }
  if (!problems.isEmpty()) {
    view_.clearBearing();
    status_.show(problems.join(QStringLiteral("; ")) + tr(": no bearing is shown until it is."));
    boxProblemShown_ = true;
    return;
  }
  if (boxProblemShown_) {
    // The message of mended boxes goes with them.
    boxProblemShown_ = false;
    status_.clear();
  }
}

} // namespace bs
