#pragma once

#include "audio/portaudio_output.h"
#include "audio/sndfile_wave_player.h"
#include "audio/sndfile_wave_writer.h"
#include "base/capture_device.h"
#include "gui/window/controls.h"
#include "gui/window/window_ports.h"
#include "session/file_playback.h"
#include "session/listening_session.h"
#include "session/settings_file.h"

#include <QElapsedTimer>
#include <QKeySequence>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QScrollArea;

namespace bs {

class BearingHistoryWindow;
class FormZoom;

// The program's one window: every setting and every result, with the handlers that glue
// the controls to the analysis, the recorder and the components. Handlers stay thin: they
// read controls, call the core or the recorder, and write the results back.
class MainForm : public QMainWindow {
  Q_OBJECT

public:
  // `device` is the sound board, or what stands in for it.
  explicit MainForm(std::unique_ptr<CaptureDevice> device, QWidget *parent = nullptr);
  ~MainForm() override;

  // Replaces the capture device; capture stops first, as an Input option does.
  void setCaptureDevice(std::unique_ptr<CaptureDevice> device);
  CaptureDevice &captureDevice() { return *device_; }
  const ListeningSession &session() const { return session_; }
  Controls &controls() { return ui_; }
  // Settings files, only when the operator asks. The values as a settings file keeps them;
  // a box whose text is not a usable number is left out.
  OperatorSettings operatorSettings();
  // Puts the values into the controls as the operator would, so that every reaction runs;
  // what cannot be applied is named in one message box beside the window.
  void applySettings(const SettingsRead &read, const QString &fileName);
  void openSettings(const QString &path);
  bool saveSettings(const QString &path);
  // Picks the file for Open settings (saving false) and Save settings as (saving true); the
  // window shows its file dialog unless a test chooses instead.
  void setSettingsFileChooser(std::function<QString(bool saving)> chooser) {
    chooseSettingsFile_ = std::move(chooser);
  }

  // Picks the file for "Play FIle"; the window shows its open-file dialog unless a test
  // chooses instead. An empty name is a cancelled dialog.
  void setFileChooser(std::function<QString()> chooser) { chooseFile_ = std::move(chooser); }
  bool playing() const { return playTimer_.isActive(); }
  QString statusText() const;
  // The scale of the form, 1 for its own size; whether it follows the window (View > Zoom).
  double zoomFactor() const;
  bool zoomFitsWindow() const { return zoomFits_; }
  QScrollArea *formArea() const { return scroll_; }

protected:
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void buildMenus();
  void buildCorrelationMenu();
  // View > Bearing history and the companion window, which collects from the start.
  void buildHistoryMenu(QMenu *view);
  void buildViewMenu();
  void buildZoomMenu(QMenu *view);
  void zoomTo(double factor);
  void fitZoomToWindow();
  void applyFit();
  void stepZoom(int direction);
  void checkZoomChoice();
  void fitToScreen();
  void fillInputMenu();
  void configureSimulatedSource();
  void openWaveFolder();
  void addSettingsActions(QMenu *file);
  // The values that did not fit the window as it is, a line each.
  QStringList putSettings(const OperatorSettings &settings);
  void chooseDeviceNamed(const std::string &name, QStringList &notApplied);
  void wireComponents();
  // Follows the device's events and gives it the rate.
  void attachDevice();
  void connectControls();
  void startUp();
  void shutDown();
  void showStatus(const QString &message);
  void refreshCaptureStatus();

  // Capture and display control.
  void startCapture();
  void stopCapture();
  void captureStarted();
  void captureStopped();
  void inputModeChosen(int index);
  void displayModeChosen(int index);
  void sampleRateChanged(std::int32_t rate);
  void fftLengthChanged(std::int32_t length);
  void doubleFftLength();
  void halveFftLength();
  // The two limit boxes follow each other: a change of the length sets the size (and the
  // gauge's maximum), a change of the size or of the rate sets the length.
  void lengthToSize();
  void sizeToLength();
  void expand();
  void contract();
  void drainCapture();
  // The meters, the spectrum and the band power show nothing once their stream has stopped.
  void clearLiveDisplays();

  // Playback.
  void playFile();
  void deliverPlayback();
  void endPlayback(const QString &message);
  void showPlayPosition();

  // Filters and band power.
  void layOutBands(std::int16_t preset);
  void backgroundSubtractionTick();
  // The band sliders show the session's band gains and which bands the lay-out has.
  void showBandGains();
  // Stereo input with "Run Cross Correlation" ticked.
  void correlationChosen();
  // The block length in samples and in milliseconds at `rate`.
  void showBlockSize(std::int32_t rate);

  // Text boxes read as numbers.
  void flagNumberBoxes();
  // After an edit of the transducer boxes the shown bearing goes when its delay can no longer
  // come from one distant source.
  void checkShownBearing();
  void clearBearing();

  QWidget *client_ = nullptr;
  Controls ui_;
  QScrollArea *scroll_ = nullptr;
  std::unique_ptr<FormZoom> zoom_;
  bool zoomFits_ = false;
  QMenu *zoomMenu_ = nullptr;
  std::unique_ptr<CaptureDevice> device_;
  QTimer drainTimer_;
  QTimer backgroundTimer_;
  QTimer recordingTimer_;
  QTimer triggerTimer_;
  QTimer playTimer_;
  QElapsedTimer playClock_;
  // The whole file is read, and the output plays out the rest until outputDeadlineMs_ on
  // playClock_ at the latest; endMessage_ then ends the play.
  bool fileRead_ = false;
  std::int64_t outputDeadlineMs_ = 0;
  QString endMessage_;

  SndfileWaveWriter writer_;
  SndfileWavePlayer player_;
  PortAudioOutput output_;
  WindowPorts ports_;
  ListeningSession session_;
  FilePlayback playback_;
  StreamBuffer captureBuffer_;
  std::function<QString()> chooseFile_;
  std::function<QString(bool saving)> chooseSettingsFile_;
  // Where the last settings file was opened or saved, for the next dialog.
  QString settingsFolder_;
  bool stoppingOnRequest_ = false;
  bool boxProblemShown_ = false;
  // The capture and recording shortcuts, which no text box may take.
  std::vector<QKeySequence> captureKeys_;

  QMenu *inputMenu_ = nullptr;
  BearingHistoryWindow *historyWindow_ = nullptr;
  QLabel *captureStatus_ = nullptr;
  // "Playing NAME  01:23 / 10:00" while a file plays.
  QLabel *playStatus_ = nullptr;
  QAction *stopPlaying_ = nullptr;
  QString playName_;
  // The played file's length in frames at its rate, when its header tells it.
  std::int64_t playLength_ = 0;
  QLabel *recordingStatus_ = nullptr;
  QLabel *dropStatus_ = nullptr;
  std::uint64_t shownDrops_ = 0;
};

} // namespace bs
