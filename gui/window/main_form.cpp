#include "gui/window/main_form.h"

#include "gui/window/array_window.h"
#include "gui/window/bearing_history_window.h"
#include "gui/window/capture_control.h"
#include "gui/window/help_dialogs.h"
#include "gui/window/playback_control.h"
#include "gui/window/recording_control.h"
#include "gui/window/session_view.h"
#include "gui/window/settings_controls.h"
#include "gui/window/settings_files.h"
#include "gui/window/status_line.h"
#include "gui/window/tooltips.h"
#include "gui/window/window_zoom.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollArea>
#include <QShortcut>
#include <QStatusBar>

#include <algorithm>
#include <chrono>

namespace bs {

namespace {

// How often the session is given its time, and how long one turn may take the captured
// sound before the window answers again.
constexpr int kTickMs = 10;
constexpr qint64 kCaptureBudgetMs = 40;
constexpr const char *kCaption =
    "BearingScope - sound board display with capture and cross correlation";

// The client area, made once the program's font is in place: captions are fitted to their
// places in the font they are shown in, and style sheets re-read fonts from the application.
QWidget *newClientArea() {
  QApplication::setFont(windowFont());
  return new QWidget;
}

} // namespace

// What the session reports, handed to the concern that shows it.
class WindowEvents final : public SessionListener {
public:
  SessionView *view = nullptr;
  SettingsControls *settings = nullptr;
  CaptureControl *capture = nullptr;
  RecordingControl *recording = nullptr;
  PlaybackControl *playback = nullptr;
  const ListeningSession *session = nullptr;

  void settingsChanged(const SessionSettings &s) override {
    settings->show(s);
    view->settingsChanged(s);
  }
  void correlated(const CorrelationRun &run, const CorrelationInputs &inputs,
                  std::int64_t blockEndFrame) override {
    view->correlated(run, inputs, blockEndFrame);
    if (session->playing()) {
      playback->runOfPlayedSound(run.detected);
    }
  }
  void arrayDirected(const ArrayRun &run) override { view->arrayDirected(run); }
  void detectionHoldEnded() override { view->detectionHoldEnded(); }
  void samplesTaken(std::span<const std::int16_t> samples) override { view->samplesTaken(samples); }
  void levelsMetered(const std::array<double, 2> &rms) override { view->levelsMetered(rms); }
  void bufferPassed(const StreamBuffer &buffer) override { view->bufferPassed(buffer); }
  void bandPowerUpdated(std::span<const double> edges, std::span<const double> power) override {
    view->bandPowerUpdated(edges, power);
  }
  void captureStarted() override { capture->captureStarted(); }
  void captureStopped(const std::string &reason) override { capture->captureStopped(reason); }
  void fileStarted(const std::string &name) override { recording->fileStarted(name); }
  void savingSwitched(bool on) override { recording->savingSwitched(on); }
  void recordingError(const std::string &message) override { recording->recordingError(message); }
  void stopSavingOffered(bool offered) override { recording->stopSavingOffered(offered); }
  void recordingProgress(const RecordingProgress &progress) override {
    recording->progress(progress);
  }
  void playbackAdvanced(std::int64_t frames) override { playback->playbackAdvanced(frames); }
  void playbackEnded(const std::string &fault, bool requested) override {
    playback->playbackEnded(fault, requested);
  }
};

MainForm::MainForm(WindowParts parts, QWidget *parent)
    : QMainWindow(parent), client_(newClientArea()), ui_(buildControls(client_)),
      parts_(std::move(parts)), device_(parts_.device), status_(new StatusLine(statusBar())),
      events_(std::make_unique<WindowEvents>()) {
  setWindowTitle(QString::fromLatin1(kCaption));
  // The places leave little room around captions: buttons keep a thin margin only.
  client_->setStyleSheet(QStringLiteral("QPushButton { padding: 1px 2px; } "
                                        "QAbstractSpinBox, QLineEdit { padding: 0px 1px; }"));
  client_->setFixedSize(clientAreaSize());
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("formArea"));
  scroll_->setWidget(client_);
  scroll_->setAlignment(Qt::AlignCenter);
  setCentralWidget(scroll_);

  // Correlation transforms are planned by estimate: measuring a 16384-point plan holds the
  // window still for seconds at the first block of every length, for a few per cent of speed.
  session_ = std::make_unique<ListeningSession>(
      *device_, SessionParts{*parts_.writer, *parts_.player, parts_.output.get()}, *events_,
      startingSettings(), FftPlanning::Estimate);
  view_ = std::make_unique<SessionView>(ui_, *session_);
  view_->showMessage = [this](const QString &message) { status_->show(message); };
  settings_ = new SettingsControls(ui_, *session_, *view_, *status_);
  recording_ = new RecordingControl(ui_, *session_, *status_);
  capture_ =
      new CaptureControl(ui_, *session_, *view_, *recording_, *status_, *parts_.catalog, device_);
  playback_ = new PlaybackControl(ui_, *session_, *view_, *settings_, *status_);
  settingsFiles_ = new SettingsFiles(this, *session_, *capture_, *status_);
  zoom_ = new WindowZoom(this, scroll_, client_);
  history_ = new BearingHistoryWindow(this);
  view_->keepRunsIn(history_);
  array_ = new ArrayWindow(this);
  view_->keepArrayRunsIn(array_);
  events_->view = view_.get();
  events_->settings = settings_;
  events_->capture = capture_;
  events_->recording = recording_;
  events_->playback = playback_;
  events_->session = session_.get();

  buildMenus();
  addToolTips(ui_);
  settings_->show(session_->settings());
  view_->settingsChanged(session_->settings());

  connect(&clock_, &QTimer::timeout, this, &MainForm::tick);
  clock_.start(kTickMs);
  sinceTick_.start();
  zoom_->fitToScreen();
}

MainForm::~MainForm() { shutDown(); }

void MainForm::buildMenus() {
  QMenu *file = menuBar()->addMenu(tr("&File"));
  playback_->addMenuEntries(file);
  recording_->addMenuEntries(file);
  file->addSeparator();
  settingsFiles_->addMenuEntries(file);
  file->addSeparator();
  file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);

  capture_->addInputMenu(menuBar());
  settings_->addCorrelationMenu(menuBar());

  QMenu *view = menuBar()->addMenu(tr("&View"));
  view->setObjectName(QStringLiteral("viewMenu"));
  QAction *history = view->addAction(tr("Bearing &history"), QKeySequence(Qt::CTRL | Qt::Key_H),
                                     history_, &BearingHistoryWindow::present);
  history->setObjectName(QStringLiteral("bearingHistoryAction"));
  view->addAction(tr("&Array"), QKeySequence(Qt::CTRL | Qt::Key_G), array_, &ArrayWindow::present)
      ->setObjectName(QStringLiteral("arrayAction"));
  QAction *reachable =
      view->addAction(tr("&Lag plot: possible delays only"), QKeySequence(Qt::CTRL | Qt::Key_L));
  reachable->setObjectName(QStringLiteral("lagPlotReachableOnly"));
  reachable->setCheckable(true);
  connect(reachable, &QAction::toggled, this,
          [this](bool only) { view_->showReachableDelaysOnly(only); });
  view->addSeparator();
  zoom_->addMenu(view);

  QMenu *help = menuBar()->addMenu(tr("&Help"));
  help->addAction(tr("&How it works"), this, [this] { showHowItWorks(this); });
  help->addAction(tr("&Keyboard shortcuts"), this, [this] { showKeyboardShortcuts(this); });
  help->addAction(tr("&About"), this, [this] { showAbout(this); });
  addButtonShortcuts();
}

void MainForm::addButtonShortcuts() {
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

void MainForm::tick() {
  // A turn takes what is waiting within a time budget and then lets the window answer: a
  // board that delivers faster than the window can take the stream (or a backlog after a
  // stall) costs frames, counted and shown, instead of holding the window for ever.
  QElapsedTimer turn;
  turn.start();
  while (turn.elapsed() < kCaptureBudgetMs && session_->takeCaptured(1) == 1) {
  }
  capture_->showDroppedFrames();
  session_->advance(std::chrono::nanoseconds(sinceTick_.nsecsElapsed()));
  sinceTick_.restart();
}

void MainForm::shutDown() {
  clock_.stop();
  session_->shutDown();
}

void MainForm::closeEvent(QCloseEvent *event) {
  shutDown();
  event->accept();
}

void MainForm::setCaptureDevice(std::unique_ptr<CaptureDevice> device) {
  capture_->setDevice(std::move(device));
}

OperatorSettings MainForm::operatorSettings() const { return fileSettings(session_->settings()); }

void MainForm::applySettings(const SettingsRead &read, const QString &fileName) {
  settingsFiles_->apply(read, fileName);
}

void MainForm::openSettings(const QString &path) { settingsFiles_->open(path); }

bool MainForm::saveSettings(const QString &path) { return settingsFiles_->save(path); }

void MainForm::setSettingsFileChooser(std::function<QString(bool saving)> chooser) {
  settingsFiles_->setFileChooser(std::move(chooser));
}

void MainForm::setFileChooser(std::function<QString()> chooser) {
  playback_->setFileChooser(std::move(chooser));
}

QString MainForm::statusText() const { return status_->text(); }

double MainForm::zoomFactor() const { return zoom_->factor(); }

bool MainForm::zoomFitsWindow() const { return zoom_->fitsWindow(); }

} // namespace bs
