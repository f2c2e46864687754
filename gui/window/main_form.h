#pragma once

#include "analysis/band_power.h"
#include "analysis/bands.h"
#include "analysis/buffer_handler.h"
#include "analysis/correlator.h"
#include "analysis/form_state.h"
#include "audio/portaudio_output.h"
#include "audio/sndfile_wave_player.h"
#include "audio/sndfile_wave_writer.h"
#include "base/capture_device.h"
#include "dsp/band_equalizer.h"
#include "dsp/fft_spectrum.h"
#include "dsp/fftw_signal_processor.h"
#include "gui/window/controls.h"
#include "gui/window/window_ports.h"
#include "recording/recorder.h"
#include "session/chains.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QScrollArea;

namespace bs {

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
  const FormState &formState() const { return state_; }
  Controls &controls() { return ui_; }
  // Picks the file for "Play FIle"; the window shows its open-file dialog unless a test
  // chooses instead. An empty name is a cancelled dialog.
  void setFileChooser(std::function<QString()> chooser) { chooseFile_ = std::move(chooser); }
  bool playing() const { return playTimer_.isActive(); }
  QString statusText() const;

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void buildMenus();
  void fitToScreen();
  void fillInputMenu();
  void configureSimulatedSource();
  void openWaveFolder();
  void wireComponents();
  void connectControls();
  void startUp();
  void shutDown();
  BandControls bandControls();
  void showStatus(const QString &message);
  void refreshCaptureStatus();

  // Capture and display control.
  void startCapture();
  void stopCapture();
  void captureStarted();
  void captureStopped();
  void inputModeChosen(int index);
  void displayModeChosen(int index);
  void digitRateChanged();
  // The two limit boxes follow each other: a change of the length sets the size (and the
  // gauge's maximum), a change of the size or of the rate sets the length.
  void lengthToSize();
  void sizeToLength();
  void fftSizeChanged();
  void fftUp();
  void fftDown();
  void expand();
  void contract();
  void drainCapture();

  // Playback.
  void playFile();
  void deliverPlayback();
  void endPlayback(const QString &message);

  // Filters and band power.
  void layOutBands(std::int16_t preset);
  void backgroundSubtractionTick();

  // Text boxes read as numbers.
  void flagNumberBoxes();

  FormState state_;
  QWidget *client_ = nullptr;
  Controls ui_;
  std::unique_ptr<CaptureDevice> device_;
  QTimer drainTimer_;
  QTimer backSubTimer_;
  QTimer writeFileTimer_;
  QTimer triggerTimer_;
  QTimer playTimer_;
  QElapsedTimer playClock_;
  std::int64_t framesPlayed_ = 0;
  // The whole file is read, and the output plays out the rest until outputDeadlineMs_ on
  // playClock_ at the latest; endMessage_ then ends the play.
  bool fileRead_ = false;
  std::int64_t outputDeadlineMs_ = 0;
  QString endMessage_;

  FftwSignalProcessor dsp_;
  FftSpectrum spectrum_;
  BandEqualizer equalizer_;
  SndfileWaveWriter writer_;
  SndfileWavePlayer player_;
  PortAudioOutput output_;
  WindowPorts ports_;
  Correlator correlator_;
  std::unique_ptr<Recorder> recorder_;
  BufferHandler liveHandler_;
  BufferHandler playbackHandler_;
  LiveChain liveChain_;
  PlaybackChain playbackChain_;
  BandPowerAverage bandPower_;
  BandSliders sliders_{};
  StreamBuffer captureBuffer_;
  StreamBuffer playBuffer_;
  std::function<QString()> chooseFile_;
  std::string rateText_;
  bool stoppingOnRequest_ = false;

  QMenu *inputMenu_ = nullptr;
  QLabel *captureStatus_ = nullptr;
  QLabel *recordingStatus_ = nullptr;
  QLabel *dropStatus_ = nullptr;
  std::uint64_t shownDrops_ = 0;
};

} // namespace bs
