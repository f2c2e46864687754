// Settings files: File > Open settings... and Save settings as..., and --settings FILE.
// Nothing is read or written unless the operator asks; an opened file goes into the controls
// as if typed, so every reaction of the window runs as it would for the operator.
#include "audio/portaudio_capture.h"
#include "audio/simulated_source.h"
#include "gui/widgets/block_size_stepper.h"
#include "gui/widgets/qt_controls.h"
#include "gui/window/main_form.h"
#include "session/settings_file.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>

#include <bit>

namespace bs {

namespace {

// The file's gains are read in the sliders' range.
static_assert(QtSlider::kMinimumDb == defaults::kLowestBandGainDb &&
              QtSlider::kMaximumDb == defaults::kHighestBandGainDb);

QString settingsFilter() { return QObject::tr("Settings files (*.ini);;All files (*)"); }

std::string textOf(const QLineEdit *box) { return box->text().toStdString(); }

QString qText(const std::string &text) { return QString::fromStdString(text); }

// A message box beside the window that does not hold it up.
void showBeside(QWidget *window, const QString &title, const QString &text) {
  auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, window);
  box->setObjectName(QStringLiteral("settingsMessage"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

} // namespace

void MainForm::addSettingsActions(QMenu *file) {
  QAction *open = file->addAction(tr("Open se&ttings..."), this, [this] {
    const QString path = chooseSettingsFile_
                             ? chooseSettingsFile_(false)
                             : QFileDialog::getOpenFileName(this, tr("Open settings"),
                                                            settingsFolder_, settingsFilter());
    if (!path.isEmpty()) {
      openSettings(path);
    }
  });
  open->setObjectName(QStringLiteral("openSettings"));
  QAction *save = file->addAction(tr("Save settings &as..."), this, [this] {
    QString path = chooseSettingsFile_
                       ? chooseSettingsFile_(true)
                       : QFileDialog::getSaveFileName(
                             this, tr("Save settings as"),
                             QDir(settingsFolder_.isEmpty() ? QDir::homePath() : settingsFolder_)
                                 .filePath(QStringLiteral("bearingscope.ini")),
                             settingsFilter());
    if (path.isEmpty()) {
      return;
    }
    if (QFileInfo(path).suffix().isEmpty() && !QFileInfo::exists(path)) {
      path += QStringLiteral(".ini");
    }
    saveSettings(path);
  });
  save->setObjectName(QStringLiteral("saveSettings"));
}

OperatorSettings MainForm::operatorSettings() {
  OperatorSettings s;
  s.speedOfSound = parseSpeedOfSound(textOf(ui_.speedOfSoundEdit)).value();
  s.separation = parseSeparation(textOf(ui_.separationEdit)).value();
  s.reflect = ui_.reflectCheck->isChecked();
  s.threshold = parseThreshold(textOf(ui_.thresholdEdit)).value();
  s.blockSize = session_.analysis().correlator().blockLength();
  s.weighting = ports_.weighting;
  s.subsample = ports_.subsample;
  if (!ui_.baseFolderEdit->text().isEmpty()) {
    s.folder = textOf(ui_.baseFolderEdit);
  }
  s.sizeLimitKb = ui_.maxFileSizeKbEdit->value();
  s.limitOn = ui_.limitFileSizeCheck->isChecked();
  std::vector<std::int32_t> gains;
  for (std::size_t band = 0; band + 1 < static_cast<std::size_t>(session_.bands().bandCount);
       ++band) {
    gains.push_back(session_.bandGain(band).value());
  }
  if (!gains.empty()) {
    s.bandGainsDb = gains;
  }
  s.equalizer = session_.equalizer().enabled();
  s.lowPassKhz = ui_.lowPassKhzEdit->value();
  s.highPassKhz = ui_.highPassKhzEdit->value();
  s.afc = ui_.afcCheck->isChecked();
  s.useHighPass = ui_.useHighPassCheck->isChecked();
  s.averagingSeconds = ui_.averagingSecondsEdit->value();
  // The simulated source is a stand-in, not a device another start could find by its name.
  if (dynamic_cast<SimulatedSource *>(device_.get()) == nullptr) {
    s.device = device_->name();
  }
  s.rate = ui_.sampleRateEdit->value();
  return s;
}

bool MainForm::saveSettings(const QString &path) {
  settingsFolder_ = QFileInfo(path).absolutePath();
  const OperatorSettings settings = operatorSettings();
  std::vector<std::string> leftOutTexts;
  const std::string text = settingsFileText(settings, leftOutTexts);
  if (const auto fault = saveSettingsFile(QFile::encodeName(path).toStdString(), text)) {
    showStatus(tr("Settings not saved: %1").arg(qText(*fault)));
    showBeside(this, tr("Settings not saved"), qText(*fault) + '.');
    return false;
  }
  QStringList leftOut;
  for (const std::string &line : leftOutTexts) {
    leftOut << qText(line);
  }
  const std::pair<bool, const char *> boxes[] = {
      {settings.speedOfSound.has_value(), "Speed Sound"},
      {settings.separation.has_value(), "Separation (m)"},
      {settings.threshold.has_value(), "Peak Detect Threshold"},
  };
  for (const auto &[kept, name] : boxes) {
    if (!kept) {
      leftOut << tr("%1 is not a usable number").arg(QString::fromLatin1(name));
    }
  }
  const QString name = QFileInfo(path).fileName();
  showStatus(leftOut.isEmpty() ? tr("Settings saved to %1.").arg(name)
                               : tr("Settings saved to %1 without these: %2.")
                                     .arg(name, leftOut.join(QStringLiteral("; "))));
  return true;
}

void MainForm::openSettings(const QString &path) {
  settingsFolder_ = QFileInfo(path).absolutePath();
  const auto loaded = loadSettingsFile(QFile::encodeName(path).toStdString());
  if (const auto *fault = std::get_if<std::string>(&loaded)) {
    showStatus(tr("Settings not opened: %1").arg(qText(*fault)));
    showBeside(this, tr("Settings not opened"), qText(*fault) + '.');
    return;
  }
  applySettings(std::get<SettingsRead>(loaded), QFileInfo(path).fileName());
}

void MainForm::applySettings(const SettingsRead &read, const QString &fileName) {
  std::vector<SettingsProblem> problems = read.problems;
  for (const QString &line : putSettings(read.settings)) {
    problems.push_back({0, line.toStdString()});
  }
  if (problems.empty()) {
    showStatus(tr("Settings from %1 applied.").arg(fileName));
    return;
  }
  showStatus(tr("Settings from %1 applied in part: %2 not.")
                 .arg(fileName)
                 .arg(problems.size() == 1 ? tr("one line") : tr("%1 lines").arg(problems.size())));
  showBeside(this, tr("Settings applied in part"),
             qText(settingsProblemsMessage(fileName.toStdString(), problems)));
}

QStringList MainForm::putSettings(const OperatorSettings &s) {
  QStringList notApplied;
  // The device first: choosing one stops capture, which frees the rate.
  if (s.device && *s.device != device_->name()) {
    chooseDeviceNamed(*s.device, notApplied);
  }
  if (s.rate && *s.rate != ui_.sampleRateEdit->value()) {
    if (ui_.sampleRateEdit->isEnabled()) {
      ui_.sampleRateEdit->setValue(*s.rate);
    } else {
      notApplied << tr("rate: the digitizing rate stays %1 while capture runs; press Stop A/D "
                       "and open the file again to change it")
                        .arg(ui_.sampleRateEdit->value());
    }
  }
  const auto type = [](QLineEdit *box, const std::string &text) { box->setText(qText(text)); };
  const auto tick = [](QAbstractButton *box, bool on) {
    if (box->isChecked() != on) {
      box->click();
    }
  };
  if (s.speedOfSound) {
    type(ui_.speedOfSoundEdit, settingText(*s.speedOfSound));
  }
  if (s.separation) {
    type(ui_.separationEdit, settingText(*s.separation));
  }
  if (s.reflect) {
    tick(ui_.reflectCheck, *s.reflect);
  }
  if (s.threshold) {
    type(ui_.thresholdEdit, std::to_string(*s.threshold));
  }
  if (s.blockSize) {
    // The arrows step by doublings, one click at a time.
    const int doublings = std::countr_zero(static_cast<std::uint32_t>(*s.blockSize));
    BlockSizeStepper *stepper = ui_.blockSizeStepper;
    for (int previous = -1; stepper->value() != doublings && stepper->value() != previous;) {
      previous = stepper->value();
      stepper->value() < doublings ? stepper->stepUp() : stepper->stepDown();
    }
  }
  if (s.weighting) {
    const auto name = QStringLiteral("weighting_%1").arg(qText(weightingName(*s.weighting)));
    if (auto *choice = findChild<QAction *>(name); choice != nullptr && !choice->isChecked()) {
      choice->trigger();
    }
  }
  if (s.subsample) {
    if (auto *choice = findChild<QAction *>(QStringLiteral("subsampleDelay"));
        choice != nullptr && choice->isChecked() != *s.subsample) {
      choice->trigger();
    }
  }
  if (s.folder) {
    type(ui_.baseFolderEdit, *s.folder);
  }
  if (s.sizeLimitKb) {
    ui_.maxFileSizeKbEdit->setValue(*s.sizeLimitKb);
  }
  if (s.limitOn) {
    tick(ui_.limitFileSizeCheck, *s.limitOn);
  }
  if (s.lowPassKhz) {
    ui_.lowPassKhzEdit->setValue(*s.lowPassKhz);
  }
  if (s.highPassKhz) {
    ui_.highPassKhzEdit->setValue(*s.highPassKhz);
  }
  // "Use High Pass" lays the bands out on every click, so the gains come after it.
  if (s.useHighPass) {
    tick(ui_.useHighPassCheck, *s.useHighPass);
  }
  if (s.bandGainsDb) {
    const std::vector<std::int32_t> &gains = *s.bandGainsDb;
    const std::size_t bands =
        static_cast<std::size_t>(std::max<std::int16_t>(session_.bands().bandCount - 1, 0));
    for (std::size_t band = 0; band < std::min(gains.size(), bands); ++band) {
      ui_.bandSliders[band]->setValue(gains[band]);
    }
    if (gains.size() > bands) {
      notApplied << tr("gains_db: the file gives %1 band gains, the window has %2 bands at its "
                       "digitizing rate; the last %3 are left out")
                        .arg(gains.size())
                        .arg(bands)
                        .arg(gains.size() - bands);
    }
  }
  if (s.equalizer && session_.equalizer().enabled() != *s.equalizer) {
    ui_.equalizerButton->click();
  }
  if (s.afc) {
    tick(ui_.afcCheck, *s.afc);
  }
  if (s.averagingSeconds) {
    ui_.averagingSecondsEdit->setValue(*s.averagingSeconds);
  }
  return notApplied;
}

void MainForm::chooseDeviceNamed(const std::string &name, QStringList &notApplied) {
  for (const InputDeviceInfo &device : listInputDevices()) {
    if (device.name == name) {
      setCaptureDevice(std::make_unique<PortAudioCapture>(device));
      return;
    }
  }
  notApplied << tr("device: no input device is named \"%1\"; capture stays on %2")
                    .arg(qText(name), qText(device_->name()));
}

} // namespace bs
