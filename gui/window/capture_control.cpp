#include "gui/window/capture_control.h"

#include "gui/widgets/qt_controls.h"
#include "gui/widgets/spectrogram_widget.h"
#include "gui/window/recording_control.h"
#include "gui/window/session_view.h"
#include "session/settings.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>

#include <cmath>

namespace bs {

namespace {

QString qText(const std::string &text) { return QString::fromStdString(text); }

// Adds OK and Cancel under the dialog's form and shows it: whether OK was pressed.
bool accepted(QDialog &dialog, QFormLayout &form) {
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form.addRow(buttons);
  return dialog.exec() == QDialog::Accepted;
}

} // namespace

CaptureControl::CaptureControl(Controls &controls, ListeningSession &session, SessionView &view,
                               RecordingControl &recording, StatusLine &status,
                               const DeviceCatalog &catalog, std::unique_ptr<CaptureDevice> &device)
    : QObject(controls.programControlGroup), c_(controls), session_(session), view_(view),
      recording_(recording), status_(status), catalog_(catalog), device_(device) {
  connect(c_.startCaptureButton, &QPushButton::clicked, this, &CaptureControl::startCapture);
  connect(c_.stopCaptureButton, &QPushButton::clicked, this, &CaptureControl::stopCapture);
  connect(c_.inputModeChoice, &QButtonGroup::idClicked, this, &CaptureControl::inputModeChosen);
  showCaptureState();
  status_.show(tr("Ready: press Start A/D to capture from %1.").arg(qText(device_->name())));
}

void CaptureControl::startCapture() {
  c_.spectrogram->setMode(device_->mode());
  const bool started = session_.start();
  // A start that fails leaves the window as it was: nothing to save, and the rate free to
  // change, since it may be what the board refused.
  recording_.captureRunning(started);
  c_.sampleRateEdit->setEnabled(!started);
  if (!started) {
    status_.show(tr("Capture cannot start on %1: %2")
                     .arg(qText(device_->name()), qText(session_.startFault())));
  }
}

void CaptureControl::stopCapture() {
  const bool wasRunning = device_->running();
  session_.stop();
  recording_.captureRunning(false);
  c_.sampleRateEdit->setEnabled(true);
  showCaptureState();
  if (wasRunning) {
    view_.clearLiveDisplays();
    status_.show(
        tr("Stopped: press Start A/D to capture from %1 again.").arg(qText(device_->name())));
  }
}

void CaptureControl::captureStarted() {
  c_.startCaptureButton->setEnabled(false);
  c_.stopCaptureButton->setEnabled(true);
  shownDrops_ = 0;
  view_.showLiveSpectrum();
  showCaptureState();
  status_.show(tr("Capturing from %1 at %2 samples per second.")
                   .arg(qText(device_->name()))
                   .arg(device_->sampleRate()));
}

void CaptureControl::captureStopped(const std::string &reason) {
  c_.startCaptureButton->setEnabled(true);
  c_.stopCaptureButton->setEnabled(false);
  if (!reason.empty()) {
    // The device stopped by itself: whatever was recorded is closed and kept, and the
    // buttons come back to where "Start A/D" works again.
    recording_.captureRunning(false);
    c_.sampleRateEdit->setEnabled(true);
    status_.show(tr("Capture stopped: %1.").arg(qText(reason)));
  }
  showCaptureState();
}

void CaptureControl::showDroppedFrames() {
  if (const std::uint64_t drops = device_->droppedFrames(); drops != shownDrops_) {
    shownDrops_ = drops;
    showCaptureState();
  }
}

void CaptureControl::showCaptureState() {
  const QString name = qText(device_->name());
  status_.setCapture(device_->running() ? tr("Capturing: %1").arg(name)
                                        : tr("Stopped: %1").arg(name));
  status_.setDroppedFrames(shownDrops_ > 0 ? tr("Dropped frames: %1").arg(shownDrops_) : QString());
}

void CaptureControl::inputModeChosen(int index) {
  const bool wasRunning = device_->running();
  stopCapture();
  const bool stereo = index == 1;
  session_.setStereo(stereo);
  view_.showInputMode(stereo);
  if (wasRunning) {
    status_.show(tr("Capture stopped for the change to %1 input: press Start A/D to go on.")
                     .arg(stereo ? tr("stereo") : tr("mono")));
  }
}

void CaptureControl::setDevice(std::unique_ptr<CaptureDevice> device) {
  if (!device) {
    return;
  }
  stopCapture();
  // The session lets go of the old device before it goes.
  session_.useDevice(*device);
  device_ = std::move(device);
  showCaptureState();
}

bool CaptureControl::chooseDeviceNamed(const std::string &name) {
  auto device = catalog_.openInput(name);
  if (!device) {
    return false;
  }
  setDevice(std::move(device));
  return true;
}

void CaptureControl::addInputMenu(QMenuBar *menus) {
  inputMenu_ = menus->addMenu(tr("&Input"));
  connect(inputMenu_, &QMenu::aboutToShow, this, &CaptureControl::fillInputMenu);
}

void CaptureControl::fillInputMenu() {
  inputMenu_->clear();
  auto *group = new QActionGroup(inputMenu_);
  const QString current = qText(device_->name());
  const auto inputs = catalog_.inputs();
  if (inputs.empty()) {
    inputMenu_->addAction(tr("No input device found"))->setEnabled(false);
  }
  for (const DeviceCatalog::Input &input : inputs) {
    const QString name = qText(input.name);
    QAction *action = inputMenu_->addAction(input.isDefault ? tr("%1 (default)").arg(name) : name);
    action->setCheckable(true);
    action->setChecked(name == current && device_->simulatedScene() == nullptr);
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, input] {
      if (chooseDeviceNamed(input.name)) {
        status_.show(tr("Input: %1.").arg(qText(input.name)));
      } else {
        status_.show(tr("The input %1 is gone: choose another.").arg(qText(input.name)));
      }
    });
  }
  inputMenu_->addSeparator();
  QAction *simulated = inputMenu_->addAction(tr("Simulated source..."));
  simulated->setCheckable(true);
  simulated->setChecked(device_->simulatedScene() != nullptr);
  group->addAction(simulated);
  connect(simulated, &QAction::triggered, this, &CaptureControl::configureSimulatedSource);
}

void CaptureControl::configureSimulatedSource() {
  if (const ArrayGeometry *geometry = session_.arrayGeometry()) {
    configureSimulatedArraySource(*geometry);
    return;
  }
  SimulatedScene *existing = device_->simulatedScene();
  QDialog dialog(c_.programControlGroup->window());
  dialog.setWindowTitle(tr("Simulated source"));
  auto *form = new QFormLayout(&dialog);
  auto *bearing = new QDoubleSpinBox(&dialog);
  bearing->setRange(-kWidestSimulatedBearing, kWidestSimulatedBearing);
  bearing->setDecimals(1);
  bearing->setSuffix(tr(" deg"));
  bearing->setValue(existing ? existing->bearingDegrees() : 0.0);
  bearing->setToolTip(tr("Bearing from broadside, positive toward the right transducer X2"));
  auto *sweep = new QCheckBox(
      tr("Sweep slowly from -%1 to +%1 degrees and back").arg(SimulatedScene::kSweepDegrees),
      &dialog);
  // Reopened, the dialog shows the sweep the source runs.
  const double sweeping = existing ? existing->sweepPeriod() : 0.0;
  sweep->setChecked(sweeping > 0.0);
  auto *period = new QSpinBox(&dialog);
  period->setRange(10, 3600);
  period->setValue(sweeping > 0.0 ? static_cast<int>(std::lround(sweeping)) : 60);
  period->setSuffix(tr(" s"));
  form->addRow(tr("Bearing:"), bearing);
  form->addRow(sweep);
  form->addRow(tr("Sweep period:"), period);
  if (!accepted(dialog, *form)) {
    return;
  }
  if (existing == nullptr) {
    setDevice(catalog_.simulatedSource());
    existing = device_->simulatedScene();
  }
  existing->setBearingDegrees(bearing->value());
  existing->setSweepPeriod(sweep->isChecked() ? period->value() : 0.0);
  status_.show(tr("Input: simulated source at %1 degrees%2.")
                   .arg(bearing->value())
                   .arg(sweep->isChecked() ? tr(", sweeping") : QString()));
}

void CaptureControl::configureSimulatedArraySource(const ArrayGeometry &geometry) {
  const bool sameArray = simulatedCircle_ && simulatedCircle_->places == geometry.transducers;
  const SimulatedCircle shown =
      sameArray ? *simulatedCircle_
                : SimulatedCircle{defaults::kSimulatedAzimuthDeg, simulatedRangeM(geometry), 0.0,
                                  geometry.transducers};
  QDialog dialog(c_.programControlGroup->window());
  dialog.setWindowTitle(tr("Simulated source"));
  auto *form = new QFormLayout(&dialog);
  auto *azimuth = new QDoubleSpinBox(&dialog);
  azimuth->setRange(0.0, 359.9);
  azimuth->setDecimals(1);
  azimuth->setWrapping(true);
  azimuth->setSuffix(tr(" deg"));
  azimuth->setValue(shown.azimuthDeg);
  azimuth->setToolTip(tr("Compass azimuth from the array's centre: 0 along +y, 90 along +x"));
  auto *range = new QDoubleSpinBox(&dialog);
  range->setRange(1.0, 100000.0);
  range->setDecimals(1);
  range->setSuffix(tr(" m"));
  range->setValue(shown.rangeM);
  range->setToolTip(tr("Distance from the array's centre"));
  auto *moving = new QCheckBox(tr("Move round the array, clockwise"), &dialog);
  moving->setChecked(shown.periodS > 0.0);
  auto *period = new QSpinBox(&dialog);
  period->setRange(10, 3600);
  period->setValue(shown.periodS > 0.0 ? static_cast<int>(std::lround(shown.periodS)) : 120);
  period->setSuffix(tr(" s"));
  period->setToolTip(tr("The time it takes to go once round"));
  form->addRow(tr("Azimuth:"), azimuth);
  form->addRow(tr("Range:"), range);
  form->addRow(moving);
  form->addRow(tr("Once round in:"), period);
  if (!accepted(dialog, *form)) {
    return;
  }
  if (device_->simulatedArrayScene() == nullptr) {
    setDevice(catalog_.simulatedSource());
  }
  SimulatedArrayScene *scene = device_->simulatedArrayScene();
  if (scene == nullptr) {
    status_.show(tr("The simulated source cannot be heard by an array."));
    return;
  }
  simulatedCircle_ =
      SimulatedCircle{azimuth->value(), range->value(), moving->isChecked() ? period->value() : 0.0,
                      geometry.transducers};
  scene->setPath(circlingPath(arrayCentre(geometry), simulatedCircle_->rangeM,
                              simulatedCircle_->azimuthDeg, simulatedCircle_->periodS));
  status_.show(tr("Input: simulated source at %1 degrees, %2 m from the array's centre%3.")
                   .arg(azimuth->value())
                   .arg(range->value())
                   .arg(moving->isChecked() ? tr(", moving round") : QString()));
}

} // namespace bs
