#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>

namespace bs {

class BearingSceneWidget;
class BlockSizeStepper;
class GraphWidget;
class IndicatorLight;
class LevelMeterWidget;
class QtDecimalEdit;
class QtGauge;
class QtNumberEdit;
class QtSlider;
class SpectrogramWidget;
class SpectrumView;

inline constexpr int kSliderCount = 20;

// Every control of the window, by the name the handlers know it by. The widgets belong to
// the window (Qt parents them); these are plain references into it.
struct Controls {
  // "Program Control": capture and recording.
  QGroupBox *frame1 = nullptr;
  QPushButton *btnStart = nullptr;
  QPushButton *btnNew = nullptr;
  QPushButton *btnStopSaving = nullptr;
  QPushButton *btnActive = nullptr;
  QPushButton *btnStop = nullptr;
  QCheckBox *chkSizeLimit = nullptr;
  QLineEdit *fileNm = nullptr;
  QLineEdit *baseFileNm = nullptr;
  QtNumberEdit *maxFileLenSec = nullptr;
  QtNumberEdit *fileSizeBytes = nullptr;
  QtGauge *fileGauge = nullptr;
  QtNumberEdit *digitRate = nullptr;
  QtNumberEdit *fftSize = nullptr;
  QPushButton *fftUp = nullptr;
  QPushButton *fftDown = nullptr;
  QtNumberEdit *maxFileSizeBytes = nullptr;

  // "Mode": input and display options.
  QGroupBox *frame2 = nullptr;
  QGroupBox *frame3 = nullptr;
  QGroupBox *frame4 = nullptr;
  std::array<QRadioButton *, 2> inMode{};
  std::array<QRadioButton *, 2> displayMode{};
  QButtonGroup *inModeGroup = nullptr;
  QButtonGroup *displayModeGroup = nullptr;

  // "Transducers".
  QGroupBox *frame6 = nullptr;
  QLineEdit *cSound = nullptr;
  QLineEdit *dXDucers = nullptr;

  // The bearing scene.
  BearingSceneWidget *scene = nullptr;
  QLineEdit *bearVal = nullptr;
  IndicatorLight *triggering = nullptr;
  QCheckBox *chkReflect = nullptr;
  QLabel *x1 = nullptr;
  QLabel *x2 = nullptr;

  // "Cross Correlator".
  QGroupBox *frame5 = nullptr;
  QLineEdit *blockSizeMS = nullptr;
  BlockSizeStepper *blockSize = nullptr;
  QLineEdit *blockSizeValue = nullptr;
  QCheckBox *chkCrossCorr = nullptr;
  IndicatorLight *btnDoingCross = nullptr;
  QLineEdit *delayMS = nullptr;
  QLineEdit *peakThreshold = nullptr;
  GraphWidget *crossPowerSpectrum = nullptr;

  // " Filter ".
  QGroupBox *frame7 = nullptr;
  std::array<QtSlider *, kSliderCount> sl0{};

  // Displays and the rest of the window.
  std::array<LevelMeterWidget *, 2> levelMeter{};
  SpectrogramWidget *spectrogram = nullptr;
  SpectrumView *spectrum = nullptr;
  GraphWidget *avePwrSpectrum = nullptr;
  QCheckBox *chkAFC = nullptr;
  QCheckBox *chkHighPass = nullptr;
  QtNumberEdit *backAveTime = nullptr;
  QPushButton *btnEq = nullptr;
  std::array<QPushButton *, 3> setPass{};
  QtDecimalEdit *highPass = nullptr;
  QPushButton *resetFilter = nullptr;
  QtDecimalEdit *lowPass = nullptr;
  QPushButton *cmdExpand = nullptr;
  QPushButton *cmdContract = nullptr;
  std::array<QtDecimalEdit *, 2> rms{};
  std::array<QtDecimalEdit *, 2> dB{};
  QPushButton *playWAVFile = nullptr;
};

// Makes every control at its place in `client`, with its caption, starting value, range,
// enabled state and font, and gives each its name as object name.
Controls buildControls(QWidget *client);

// The window's font: a narrow sans-serif at 8.25 points.
QFont windowFont();

// The size of the window's client area.
QSize clientAreaSize();

} // namespace bs
