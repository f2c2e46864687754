// The window's menus, keyboard shortcuts and the simulated source's settings.
#include "audio/portaudio_capture.h"
#include "audio/simulated_source.h"
#include "gui/window/help_dialogs.h"
#include "gui/window/main_form.h"
#include "session/settings.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QMenuBar>
#include <QShortcut>

#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace bs {

namespace {

constexpr const char *kSimulatedName = "Simulated source";

} // namespace

void MainForm::buildMenus() {
  QMenu *file = menuBar()->addMenu(tr("&File"));
  file->addAction(tr("&Play File..."), QKeySequence(Qt::CTRL | Qt::Key_O), this,
                  [this] { ui_.playFileButton->click(); });
  stopPlaying_ = file->addAction(tr("&Stop playing"), QKeySequence(Qt::Key_Escape), this,
                                 [this] { endPlayback(tr("Playback stopped.")); });
  stopPlaying_->setEnabled(false);
  file->addAction(tr("Open &wave folder"), this, &MainForm::openWaveFolder);
  file->addSeparator();
  addSettingsActions(file);
  file->addSeparator();
  file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);

  inputMenu_ = menuBar()->addMenu(tr("&Input"));
  connect(inputMenu_, &QMenu::aboutToShow, this, &MainForm::fillInputMenu);

  buildCorrelationMenu();
  buildViewMenu();

  QMenu *help = menuBar()->addMenu(tr("&Help"));
  help->addAction(tr("&How it works"), this, [this] { showHowItWorks(this); });
  help->addAction(tr("&Keyboard shortcuts"), this, [this] { showKeyboardShortcuts(this); });
  help->addAction(tr("&About"), this, [this] { showAbout(this); });

  // A shortcut presses its button, so it does nothing while the button is disabled.
  const std::pair<QKeySequence, QPushButton *> keys[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_R), ui_.startCaptureButton},
      {QKeySequence(Qt::CTRL | Qt::Key_T), ui_.stopCaptureButton},
      {QKeySequence(Qt::CTRL | Qt::Key_S), ui_.newFileButton},
      {QKeySequence(Qt::CTRL | Qt::Key_E), ui_.stopSavingButton},
  };
  for (const auto &[key, button] : keys) {
    connect(new QShortcut(key, this), &QShortcut::activated, button, &QPushButton::click);
    captureKeys_.push_back(key);
  }
  // A text box claims some of these keys for its own editing (Ctrl+E: end of line); capture
  // and recording must answer them whatever has the focus.
  for (QWidget *box : client_->findChildren<QLineEdit *>()) {
    box->installEventFilter(this);
  }
  for (QWidget *box : client_->findChildren<QAbstractSpinBox *>()) {
    box->installEventFilter(this);
  }
}

bool MainForm::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::ShortcutOverride) {
    const auto *key = static_cast<QKeyEvent *>(event);
    const QKeySequence pressed(key->keyCombination());
    if (std::find(captureKeys_.begin(), captureKeys_.end(), pressed) != captureKeys_.end()) {
      // Not taken by the box: the window's shortcut fires.
      event->ignore();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainForm::buildCorrelationMenu() {
  QMenu *correlation = menuBar()->addMenu(tr("&Correlation"));
  correlation->setObjectName(QStringLiteral("correlationMenu"));
  QMenu *weighting = correlation->addMenu(tr("&Weighting"));
  auto *weightings = new QActionGroup(weighting);
  const std::pair<CrossWeighting, QString> choices[] = {
      {CrossWeighting::Plain, tr("&Plain")},
      {CrossWeighting::PhaseTransform, tr("P&hase transform")},
  };
  for (const auto &entry : choices) {
    // A named copy: a lambda cannot capture a structured binding everywhere this builds.
    const CrossWeighting choice = entry.first;
    QAction *action = weighting->addAction(entry.second);
    action->setObjectName(
        QStringLiteral("weighting_%1").arg(QString::fromStdString(weightingName(choice))));
    action->setCheckable(true);
    action->setChecked(ports_.weighting == choice);
    weightings->addAction(action);
    connect(action, &QAction::triggered, this, [this, choice] { ports_.weighting = choice; });
  }
  QAction *subsample = correlation->addAction(tr("&Sub-sample delay"));
  subsample->setObjectName(QStringLiteral("subsampleDelay"));
  subsample->setCheckable(true);
  subsample->setChecked(ports_.subsample);
  connect(subsample, &QAction::toggled, this, [this](bool on) { ports_.subsample = on; });
}

void MainForm::buildViewMenu() {
  QMenu *view = menuBar()->addMenu(tr("&View"));
  view->setObjectName(QStringLiteral("viewMenu"));
  buildHistoryMenu(view);
  view->addSeparator();
  buildZoomMenu(view);
}

void MainForm::fillInputMenu() {
  inputMenu_->clear();
  auto *group = new QActionGroup(inputMenu_);
  const QString current = QString::fromStdString(device_->name());
  const auto devices = listInputDevices();
  if (devices.empty()) {
    inputMenu_->addAction(tr("No input device found"))->setEnabled(false);
  }
  for (const InputDeviceInfo &device : devices) {
    const QString name = QString::fromStdString(device.name);
    QAction *action = inputMenu_->addAction(device.isDefault ? tr("%1 (default)").arg(name) : name);
    action->setCheckable(true);
    action->setChecked(name == current);
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, device] {
      setCaptureDevice(std::make_unique<PortAudioCapture>(device));
      showStatus(tr("Input: %1.").arg(QString::fromStdString(device.name)));
    });
  }
  inputMenu_->addSeparator();
  QAction *simulated = inputMenu_->addAction(tr("Simulated source..."));
  simulated->setCheckable(true);
  simulated->setChecked(current == QString::fromLatin1(kSimulatedName));
  group->addAction(simulated);
  connect(simulated, &QAction::triggered, this, &MainForm::configureSimulatedSource);
}

void MainForm::configureSimulatedSource() {
  auto *existing = dynamic_cast<SimulatedSource *>(device_.get());
  QDialog dialog(this);
  dialog.setWindowTitle(tr("Simulated source"));
  auto *form = new QFormLayout(&dialog);
  auto *bearing = new QDoubleSpinBox(&dialog);
  bearing->setRange(-90.0, 90.0);
  bearing->setDecimals(1);
  bearing->setSuffix(tr(" deg"));
  bearing->setValue(existing ? existing->bearingDegrees() : 0.0);
  bearing->setToolTip(tr("Bearing from broadside, positive toward the right transducer X2"));
  auto *sweep = new QCheckBox(tr("Sweep slowly from -60 to +60 degrees and back"), &dialog);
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
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) {
    return;
  }
  if (existing == nullptr) {
    auto source = std::make_unique<SimulatedSource>();
    existing = source.get();
    setCaptureDevice(std::move(source));
  }
  existing->setBearingDegrees(bearing->value());
  existing->setSweepPeriod(sweep->isChecked() ? period->value() : 0.0);
  showStatus(tr("Input: simulated source at %1 degrees%2.")
                 .arg(bearing->value())
                 .arg(sweep->isChecked() ? tr(", sweeping") : QString()));
}

void MainForm::openWaveFolder() {
  const QFileInfo base(ui_.baseFolderEdit->text());
  const QString folder = ui_.baseFolderEdit->text().endsWith('/') ? base.filePath() : base.path();
  if (!QFileInfo(folder).isDir()) {
    showStatus(
        tr("The wave folder %1 does not exist yet: it is made with the first file.").arg(folder));
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace bs
