#include "gui/window/main_form.h"

#include "audio/simulated_source.h"
#include "base/parse.h"
#include "base/rounding.h"
#include "gui/widgets/block_size_stepper.h"
#include "gui/widgets/flagged.h"
#include "gui/widgets/graph_widget.h"
#include "gui/widgets/level_meter_widget.h"
#include "gui/widgets/qt_controls.h"
#include "gui/widgets/spectrogram_widget.h"
#include "gui/widgets/spectrum_view.h"
#include "gui/window/tooltips.h"
#include "recording/file_limits.h"
#include "recording/file_naming.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>

namespace bs {

namespace {

// Correlation transforms are planned by estimate: measuring a 16384-point plan holds the
// window still for seconds at the first block of every length, for a few per cent of speed.
constexpr int kDrainIntervalMs = 10;
constexpr int kDrainBudgetMs = 40;
constexpr int kPlayIntervalMs = 10;
// Longest wait for the output to play out the end of a file: its queue holds a second.
constexpr std::int64_t kOutputDrainMs = 1500;
constexpr int kBackSubIntervalMs = 500;
constexpr int kWriteFileIntervalMs = 200;
constexpr int kTriggerIntervalMs = 3000;
constexpr const char *kCaption =
    "BearingScope - sound board display with capture and cross correlation";

// The sound board's rate and the equalizer and spectrum rate before the window sets them.
constexpr std::int32_t kDesignRate = 44100;

// The client area, made once the program's font is in place: captions are fitted to their
// places in the font they are shown in, and style sheets re-read fonts from the application.
QWidget *newClientArea() {
  QApplication::setFont(windowFont());
  return new QWidget;
}

} // namespace

MainForm::MainForm(std::unique_ptr<CaptureDevice> device, QWidget *parent)
    : QMainWindow(parent), client_(newClientArea()), ui_(buildControls(client_)),
      device_(std::move(device)), dsp_(FftPlanning::Estimate), spectrum_(kDesignRate),
      equalizer_(kDesignRate), ports_(ui_, *ui_.spectrogram, triggerTimer_, writeFileTimer_),
      correlator_(state_, dsp_, ports_), liveHandler_(state_, ports_, kLiveBufferHandler),
      playbackHandler_(state_, ports_, kPlaybackBufferHandler),
      liveChain_(spectrum_, equalizer_, *ui_.levelMeter[0], *ui_.levelMeter[1]),
      bandPower_(spectrum_) {
  setWindowTitle(QString::fromLatin1(kCaption));
  // The places leave little room around captions: buttons keep a thin margin only.
  client_->setStyleSheet(QStringLiteral("QPushButton { padding: 1px 2px; } "
                                        "QAbstractSpinBox, QLineEdit { padding: 0px 1px; }"));
  client_->setFixedSize(clientAreaSize());
  auto *scroll = new QScrollArea;
  scroll->setWidget(client_);
  scroll->setAlignment(Qt::AlignCenter);
  setCentralWidget(scroll);

  for (std::size_t i = 0; i < sliders_.size(); ++i) {
    sliders_[i] = ui_.sl0[i];
  }
  wireComponents();
  connectControls();
  buildMenus();
  addToolTips(ui_);
  startUp();
  fitToScreen();
}

MainForm::~MainForm() { shutDown(); }

void MainForm::fitToScreen() {
  // The whole client area when the screen has room for it; otherwise as much as the screen
  // holds, and the rest is scrolled to. The places keep their proportions either way.
  constexpr int kFrameAllowance = 8;
  const QSize wanted =
      clientAreaSize() +
      QSize(kFrameAllowance,
            menuBar()->sizeHint().height() + statusBar()->sizeHint().height() + kFrameAllowance);
  QSize size = wanted;
  if (const QScreen *shown = screen()) {
    size = wanted.boundedTo(shown->availableGeometry().size() - QSize(0, 2 * kFrameAllowance));
  }
  resize(size);
}

void MainForm::wireComponents() {
  ui_.spectrum->setSource(&spectrum_);
  ui_.baseFileNm->setText(QString::fromStdString(defaultBaseFileText()));
  ports_.correlator = &correlator_;
  ports_.soundRate = [this] { return playing() ? player_.sampleRate() : ui_.digitRate->value(); };
  ports_.showMessage = [this](const QString &message) { showStatus(message); };

  liveChain_.bufferReady = [this](const StreamBuffer &buffer) { liveHandler_.handle(buffer); };
  liveChain_.bufferPassed = [this] {
    bandPower_.update(state_, ui_.backAveTime->value(), *ui_.avePwrSpectrum);
    ui_.spectrum->refresh();
  };
  playbackChain_.bufferReady = [this](const StreamBuffer &buffer) {
    playbackHandler_.handle(buffer);
  };
  setCaptureDevice(std::move(device_));

  captureStatus_ = new QLabel(this);
  recordingStatus_ = new QLabel(this);
  dropStatus_ = new QLabel(this);
  statusBar()->addPermanentWidget(recordingStatus_);
  statusBar()->addPermanentWidget(dropStatus_);
  statusBar()->addPermanentWidget(captureStatus_);
}

void MainForm::setCaptureDevice(std::unique_ptr<CaptureDevice> device) {
  if (recorder_) {
    stopCapture();
  }
  if (device) {
    device_ = std::move(device);
  }
  device_->setSampleRate(ui_.digitRate->value());
  device_->captureStarted = [this] { captureStarted(); };
  device_->captureStopped = [this] { captureStopped(); };
  // Frames the window could not take in time come into the recording as silence at their
  // place; the recorder notes where beside the file.
  device_->framesDropped = [this](std::uint64_t atFrame, std::uint64_t frames) {
    recorder_->framesDropped(atFrame, frames);
  };
  recorder_ = std::make_unique<Recorder>(*device_, writer_, ports_);
  ports_.recorder = recorder_.get();
  refreshCaptureStatus();
}

void MainForm::connectControls() {
  drainTimer_.setInterval(kDrainIntervalMs);
  playTimer_.setInterval(kPlayIntervalMs);
  backSubTimer_.setInterval(kBackSubIntervalMs);
  writeFileTimer_.setInterval(kWriteFileIntervalMs);
  triggerTimer_.setInterval(kTriggerIntervalMs);
  triggerTimer_.setSingleShot(true);
  connect(&drainTimer_, &QTimer::timeout, this, &MainForm::drainCapture);
  connect(&playTimer_, &QTimer::timeout, this, &MainForm::deliverPlayback);
  connect(&backSubTimer_, &QTimer::timeout, this, &MainForm::backgroundSubtractionTick);
  connect(&writeFileTimer_, &QTimer::timeout, this, [this] {
    recorder_->progressTick(ports_.recordingLimit(), ports_.baseFileText());
    refreshCaptureStatus();
  });
  connect(&triggerTimer_, &QTimer::timeout, this, [this] { correlator_.triggerTimerTick(); });

  connect(ui_.btnStart, &QPushButton::clicked, this, &MainForm::startCapture);
  connect(ui_.btnStop, &QPushButton::clicked, this, &MainForm::stopCapture);
  connect(ui_.btnNew, &QPushButton::clicked, this, [this] {
    recorder_->newFile(ports_.baseFileText());
    refreshCaptureStatus();
  });
  connect(ui_.btnStopSaving, &QPushButton::clicked, this, [this] {
    recorder_->stopSaving();
    refreshCaptureStatus();
  });
  connect(ui_.chkSizeLimit, &QCheckBox::clicked, this, [this] { recorder_->limitClicked(); });
  ui_.maxFileLenSec->changed = [this] { lengthToSize(); };
  ui_.maxFileSizeBytes->changed = [this] { sizeToLength(); };
  ui_.digitRate->changed = [this] { digitRateChanged(); };
  ui_.fftSize->changed = [this] { fftSizeChanged(); };
  connect(ui_.fftUp, &QPushButton::clicked, this, &MainForm::fftUp);
  connect(ui_.fftDown, &QPushButton::clicked, this, &MainForm::fftDown);
  connect(ui_.cmdExpand, &QPushButton::clicked, this, &MainForm::expand);
  connect(ui_.cmdContract, &QPushButton::clicked, this, &MainForm::contract);
  connect(ui_.inModeGroup, &QButtonGroup::idClicked, this, &MainForm::inputModeChosen);
  connect(ui_.displayModeGroup, &QButtonGroup::idClicked, this, &MainForm::displayModeChosen);
  connect(ui_.playWAVFile, &QPushButton::clicked, this, &MainForm::playFile);

  ui_.blockSize->changed = [this](std::int32_t previous) {
    correlator_.stepBlockSize(ui_.blockSize->value(), previous, ports_.delayRate());
  };

  for (std::size_t i = 0; i < sliders_.size(); ++i) {
    ui_.sl0[i]->changed = [this, i] {
      bandSliderChanged(equalizer_.filters(), static_cast<std::int32_t>(i), ui_.sl0[i]->value());
    };
  }
  for (std::int16_t preset = 0; preset < 3; ++preset) {
    connect(ui_.setPass[static_cast<std::size_t>(preset)], &QPushButton::clicked, this,
            [this, preset] { layOutBands(static_cast<std::int16_t>(preset + 1)); });
  }
  connect(ui_.chkHighPass, &QCheckBox::clicked, this,
          [this] { layOutBands(static_cast<std::int16_t>(BandPreset::HighPass)); });
  connect(ui_.resetFilter, &QPushButton::clicked, this, [this] { resetFilter(state_, sliders_); });
  connect(ui_.btnEq, &QPushButton::clicked, this,
          [this] { ui_.btnEq->setText(QString::fromLatin1(toggleEqualizer(equalizer_).data())); });
  ui_.backAveTime->changed = [this] {
    averagingTimeChanged(state_, ui_.backAveTime->value(), spectrum_.sampleRate());
  };
  for (QLineEdit *box : {ui_.cSound, ui_.dXDucers, ui_.peakThreshold}) {
    connect(box, &QLineEdit::textChanged, this, &MainForm::flagNumberBoxes);
  }
}

void MainForm::startUp() {
  layOutBands(0);
  lengthToSize();
  state_.formRate = parseWhole32(ui_.digitRate->text()).value_or(kDesignRate);
  state_.restartBlock(FormState::kStartBlockLen);
  correlator_.showBlockSize(ui_.digitRate->value());
  state_.aveCoef = averagingCoefficient(ui_.backAveTime->value(), spectrum_.sampleRate());
  backSubTimer_.start();
  ui_.spectrogram->setSampleRate(ui_.digitRate->value());
  ui_.spectrogram->setFftLength(ui_.fftSize->value());
  ui_.levelMeter[0]->setChannel(ChannelChoice::Left);
  ui_.levelMeter[1]->setChannel(ChannelChoice::Right);
  showStatus(tr("Ready: press Start A/D to capture from %1.")
                 .arg(QString::fromStdString(device_->name())));
}

void MainForm::shutDown() {
  playTimer_.stop();
  player_.stop();
  output_.close();
  drainTimer_.stop();
  if (recorder_) {
    recorder_->closeOnWindowClose();
  }
}

void MainForm::closeEvent(QCloseEvent *event) {
  shutDown();
  event->accept();
}

BandControls MainForm::bandControls() {
  rateText_ = ui_.digitRate->text();
  return BandControls{rateText_, ui_.lowPass->value(), ui_.highPass->value(), equalizer_.filters(),
                      sliders_};
}

void MainForm::layOutBands(std::int16_t preset) {
  if (!setupBands(state_, preset, bandControls())) {
    showStatus(tr("The digitizing rate is not a number: the bands keep their layout."));
  }
}

void MainForm::backgroundSubtractionTick() {
  bs::backgroundSubtractionTick(state_,
                                BackgroundSubtraction{ui_.chkAFC->isChecked(),
                                                      ui_.chkHighPass->isChecked(),
                                                      ui_.highPass->value()},
                                sliders_);
}

// Capture and display control.

void MainForm::startCapture() {
  ui_.spectrogram->setMode(device_->mode());
  if (auto *simulated = dynamic_cast<SimulatedSource *>(device_.get())) {
    // The simulated scene has the geometry the window shows.
    const auto positive = [](const QLineEdit *box, double otherwise) {
      const auto value = parseDecimal(box->text().toStdString());
      return value && *value > 0 ? *value : otherwise;
    };
    simulated->setGeometry(positive(ui_.dXDucers, 1.5), positive(ui_.cSound, 330.0));
  }
  stoppingOnRequest_ = false;
  device_->start();
  // A start that fails leaves the window as it was: nothing to save, and the rate free to
  // change, since it may be what the board refused.
  const bool started = device_->running();
  ui_.btnNew->setEnabled(started);
  ui_.digitRate->setEnabled(!started);
  if (!started) {
    showStatus(tr("Capture cannot start on %1: %2")
                   .arg(QString::fromStdString(device_->name()),
                        QString::fromStdString(device_->lastError())));
  }
}

void MainForm::stopCapture() {
  stoppingOnRequest_ = true;
  device_->stop();
  ui_.btnNew->setEnabled(false);
  ui_.btnActive->setEnabled(false);
  ui_.digitRate->setEnabled(true);
  recorder_->closeOnCaptureStop();
  refreshCaptureStatus();
}

void MainForm::captureStarted() {
  ui_.btnStart->setEnabled(false);
  ui_.btnStop->setEnabled(true);
  shownDrops_ = 0;
  drainTimer_.start();
  refreshCaptureStatus();
  showStatus(tr("Capturing from %1 at %2 samples per second.")
                 .arg(QString::fromStdString(device_->name()))
                 .arg(device_->sampleRate()));
}

void MainForm::captureStopped() {
  ui_.btnStart->setEnabled(true);
  ui_.btnStop->setEnabled(false);
  drainTimer_.stop();
  writeFileTimer_.stop();
  recorder_->closeOnCaptureStop();
  if (!stoppingOnRequest_) {
    // The device stopped by itself: whatever was recorded is closed and kept, and the
    // buttons come back to where "Start A/D" works again.
    recorder_->closeOnCaptureStop();
    ui_.btnNew->setEnabled(false);
    ui_.digitRate->setEnabled(true);
    showStatus(tr("Capture stopped: %1.").arg(QString::fromStdString(device_->lastError())));
  }
  stoppingOnRequest_ = false;
  refreshCaptureStatus();
}

void MainForm::drainCapture() {
  // A turn takes what is waiting within a time budget and then lets the window answer: a
  // board that delivers faster than the window can take the stream (or a backlog after a
  // stall) costs frames, counted and shown, instead of holding the window for ever.
  QElapsedTimer turn;
  turn.start();
  while (device_->running() && turn.elapsed() < kDrainBudgetMs &&
         device_->nextBuffer(captureBuffer_)) {
    liveChain_.push(captureBuffer_);
  }
  if (const std::uint64_t drops = device_->droppedFrames(); drops != shownDrops_) {
    shownDrops_ = drops;
    refreshCaptureStatus();
  }
}

void MainForm::inputModeChosen(int index) {
  stopCapture();
  const bool stereo = index == 1;
  if (!stereo) {
    ui_.levelMeter[0]->setChannel(ChannelChoice::Both);
    ui_.levelMeter[0]->setMode(ChannelMode::Mono);
    ui_.levelMeter[1]->setEnabled(false);
    ui_.spectrogram->setChannel(ChannelChoice::Both);
    ui_.spectrogram->setMode(ChannelMode::Mono);
  } else {
    ui_.levelMeter[0]->setChannel(ChannelChoice::Left);
    ui_.levelMeter[0]->setMode(ChannelMode::Stereo);
    ui_.levelMeter[1]->setEnabled(true);
    ui_.spectrogram->setChannel(ChannelChoice::Left);
  }
  for (QRadioButton *option : ui_.displayMode) {
    option->setEnabled(stereo);
  }
  if (stereo) {
    displayModeChosen(0);
  }
}

void MainForm::displayModeChosen(int index) {
  ui_.spectrogram->setChannel(index == 0 ? ChannelChoice::Left : ChannelChoice::Right);
}

void MainForm::digitRateChanged() {
  const std::int32_t rate = ui_.digitRate->value();
  device_->setSampleRate(rate);
  ui_.spectrogram->setSampleRate(rate);
  // The filters and the spectrum lines follow the rate of the sound they are given, and the
  // meters keep their averaging time in seconds.
  equalizer_.setSampleRate(rate);
  spectrum_.setSampleRate(rate);
  state_.aveCoef = averagingCoefficient(ui_.backAveTime->value(), spectrum_.sampleRate());
  sizeToLength();
  correlator_.showBlockSize(rate);
}

void MainForm::lengthToSize() {
  if (const auto size = fileSizeKb(ui_.maxFileLenSec->value(), recordedFormat(*device_))) {
    ui_.maxFileSizeBytes->setValue(*size);
  }
  ui_.fileGauge->setMaxValue(ui_.maxFileSizeBytes->value());
}

void MainForm::sizeToLength() {
  if (const auto length = fileLengthSec(ui_.maxFileSizeBytes->value(), recordedFormat(*device_))) {
    ui_.maxFileLenSec->setValue(*length);
  }
  ui_.fileGauge->setMaxValue(ui_.maxFileSizeBytes->value());
}

void MainForm::fftSizeChanged() { ui_.spectrogram->setFftLength(ui_.fftSize->value()); }

void MainForm::fftUp() { ui_.fftSize->setValue(ui_.fftSize->value() * 2); }

void MainForm::fftDown() { ui_.fftSize->setValue(roundToInt32(ui_.fftSize->value() / 2.0)); }

void MainForm::expand() {
  ui_.spectrogram->setZoom(std::min(ui_.spectrogram->zoom() * 2, SpectrogramWidget::kMaxZoom));
}

void MainForm::contract() {
  if (ui_.spectrogram->zoom() > 1) {
    ui_.spectrogram->setZoom(roundToInt32(ui_.spectrogram->zoom() / 2.0));
  }
}

// Playback.

void MainForm::playFile() {
  const QString name =
      chooseFile_
          ? chooseFile_()
          : QFileDialog::getOpenFileName(this, tr("Open Wave File"), QString(),
                                         tr("Wave-Files (*.wav)"), nullptr, QFileDialog::ReadOnly);
  if (name.isEmpty()) {
    return;
  }
  playTimer_.stop();
  fileRead_ = false;
  output_.close();
  player_.setFileName(name.toStdString());
  if (!player_.start()) {
    // Whatever played before has stopped: the displays go back to the digitizing rate.
    endPlayback(tr("Cannot play %1: %2")
                    .arg(QFileInfo(name).fileName(), QString::fromStdString(player_.lastError())));
    return;
  }
  ui_.spectrogram->setMode(player_.mode());
  // The played sound is shown and its delays measured at its own rate.
  ui_.spectrogram->setSampleRate(player_.sampleRate());
  std::string outputProblem;
  const bool heard = output_.open(player_.sampleRate(), outputProblem);
  framesPlayed_ = 0;
  playClock_.start();
  playTimer_.start();
  correlator_.showBlockSize(ports_.delayRate());
  showStatus(tr("Playing %1 (%2 samples per second)%3.")
                 .arg(QFileInfo(name).fileName())
                 .arg(player_.sampleRate())
                 .arg(heard ? QString()
                            : tr(", not heard: %1").arg(QString::fromStdString(outputProblem))));
}

void MainForm::deliverPlayback() {
  if (fileRead_) {
    // The output plays out what it was given before the play ends, rather than lose its last
    // fraction of a second.
    if (output_.drained() || playClock_.elapsed() > outputDeadlineMs_) {
      output_.finish();
      endPlayback(endMessage_);
    }
    return;
  }
  // Buffers go out at the pace of real time: as many as the time since the start has made due.
  const auto due = static_cast<std::int64_t>(playClock_.elapsed()) * player_.sampleRate() / 1000;
  while (framesPlayed_ < due) {
    if (!player_.nextBuffer(playBuffer_)) {
      const std::string error = player_.lastError();
      endMessage_ = error.empty() ? tr("Playback finished.")
                                  : tr("Playback stopped: %1").arg(QString::fromStdString(error));
      fileRead_ = true;
      outputDeadlineMs_ = playClock_.elapsed() + kOutputDrainMs;
      deliverPlayback();
      return;
    }
    framesPlayed_ += static_cast<std::int64_t>(playBuffer_.byteCount() / 4);
    output_.write(playBuffer_.samples());
    playbackChain_.push(playBuffer_);
  }
}

void MainForm::endPlayback(const QString &message) {
  fileRead_ = false;
  playTimer_.stop();
  player_.stop();
  output_.close();
  ui_.spectrogram->setSampleRate(ui_.digitRate->value());
  correlator_.showBlockSize(ports_.delayRate());
  showStatus(message);
}

// Status and text boxes.

void MainForm::showStatus(const QString &message) { statusBar()->showMessage(message); }

QString MainForm::statusText() const { return statusBar()->currentMessage(); }

void MainForm::refreshCaptureStatus() {
  if (captureStatus_ == nullptr) {
    return;
  }
  const QString device = QString::fromStdString(device_->name());
  captureStatus_->setText(device_->running() ? tr("Capturing: %1").arg(device)
                                             : tr("Stopped: %1").arg(device));
  dropStatus_->setText(shownDrops_ > 0 ? tr("Dropped frames: %1").arg(shownDrops_) : QString());
  recordingStatus_->setText(recorder_->saving() ? tr("Recording %1").arg(ui_.fileNm->text())
                                                : QString());
}

void MainForm::flagNumberBoxes() {
  struct Box {
    QLineEdit *edit;
    const char *name;
    bool zeroAllowed;
  };
  QStringList problems;
  for (const Box &box :
       {Box{ui_.cSound, "Speed Sound", true}, Box{ui_.dXDucers, "Separation (m)", false},
        Box{ui_.peakThreshold, "Peak Detect Threshold", true}}) {
    const auto value = parseDecimal(box.edit->text().toStdString());
    const bool bad = !value || (!box.zeroAllowed && *value == 0.0);
    setFlagged(box.edit, bad);
    if (bad) {
      problems << tr("%1 is not a usable number").arg(QString::fromLatin1(box.name));
    }
  }
  if (!problems.isEmpty()) {
    showStatus(problems.join(QStringLiteral("; ")) + tr(": no bearing is shown until it is."));
  }
}

} // namespace bs
