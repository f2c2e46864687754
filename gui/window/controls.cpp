#include "gui/window/controls.h"

#include "analysis/form_state.h"
#include "gui/widgets/bearing_scene_widget.h"
#include "gui/widgets/block_size_stepper.h"
#include "gui/widgets/graph_widget.h"
#include "gui/widgets/indicator_light.h"
#include "gui/widgets/level_meter_widget.h"
#include "gui/widgets/qt_controls.h"
#include "gui/widgets/spectrogram_widget.h"
#include "gui/widgets/spectrum_view.h"
#include "gui/widgets/twips.h"
#include "gui/widgets/wrapping_button.h"
#include "recording/file_limits.h"

#include <QFont>

#include <algorithm>

namespace bs {

namespace {

// A place as the layout tables give it: left, top, width, height in twips.
struct Place {
  int left;
  int top;
  int width;
  int height;
};

constexpr int kClientWidthTwips = 14505;
constexpr int kClientHeightTwips = 14655;

template <typename Widget> Widget *placed(Widget *widget, const char *name, Place place) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(twipsToRect(place.left, place.top, place.width, place.height));
  return widget;
}

QFont boldFont(double points) {
  QFont font = windowFont();
  font.setPointSizeF(points);
  font.setBold(true);
  return font;
}

constexpr double kSmallestCaptionPoints = 7.0;

// A caption longer than its place is set a little smaller, down to 7 points; if it still
// does not fit, the control keeps its left and top and grows to the right, so no caption is
// cut and the places stay in proportion.
void fitCaption(QWidget *widget) {
  widget->ensurePolished();
  QFont font = widget->font();
  while (widget->sizeHint().width() > widget->width() &&
         font.pointSizeF() - 0.25 >= kSmallestCaptionPoints) {
    font.setPointSizeF(font.pointSizeF() - 0.25);
    widget->setFont(font);
  }
  if (const int wanted = widget->sizeHint().width(); wanted > widget->width()) {
    widget->resize(wanted, widget->height());
  }
}

// A box whose starting text is wider than its place shows it a little smaller.
void fitBoxText(QWidget *box, const QString &text) {
  constexpr int kFrameAndMargin = 6;
  QFont font = box->font();
  while (QFontMetrics(font).horizontalAdvance(text) + kFrameAndMargin > box->width() &&
         font.pointSizeF() - 0.25 >= kSmallestCaptionPoints) {
    font.setPointSizeF(font.pointSizeF() - 0.25);
  }
  box->setFont(font);
}

// Labels of one line fit their text; labels with room for more lines wrap within their
// width and grow downwards when the text needs more lines than the place has.
QLabel *label(QWidget *parent, const char *name, const char *text, Place place) {
  auto *widget = placed(new QLabel(QString::fromUtf8(text), parent), name, place);
  widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if (2 * widget->height() >= 3 * widget->fontMetrics().height()) {
    widget->setWordWrap(true);
    widget->resize(widget->width(),
                   std::max(widget->height(), widget->heightForWidth(widget->width())));
  } else {
    fitCaption(widget);
  }
  return widget;
}

QPushButton *button(QWidget *parent, const char *name, const char *caption, Place place) {
  return placed(new WrappingButton(QString::fromUtf8(caption), parent), name, place);
}

QCheckBox *checkBox(QWidget *parent, const char *name, const char *caption, Place place) {
  auto *box = placed(new QCheckBox(QString::fromUtf8(caption), parent), name, place);
  fitCaption(box);
  return box;
}

QLineEdit *textBox(QWidget *parent, const char *name, const char *text, Place place) {
  auto *box = placed(new QLineEdit(QString::fromUtf8(text), parent), name, place);
  fitBoxText(box, box->text());
  box->setCursorPosition(0);
  return box;
}

QGroupBox *frame(QWidget *parent, const char *name, const char *caption, Place place) {
  return placed(new QGroupBox(QString::fromUtf8(caption), parent), name, place);
}

// The number boxes are typed into; their places leave no room for spin arrows.
QtNumberEdit *numberEdit(QWidget *parent, const char *name, int value, int minimum, int maximum,
                         Place place) {
  auto *edit = placed(new QtNumberEdit(value, minimum, maximum, parent), name, place);
  edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
  fitBoxText(edit, QString::number(maximum));
  return edit;
}

QtDecimalEdit *decimalEdit(QWidget *parent, const char *name, double value, double minimum,
                           double maximum, Place place) {
  auto *edit = placed(new QtDecimalEdit(value, minimum, maximum, 2, parent), name, place);
  edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
  return edit;
}

void buildProgramControl(QWidget *client, Controls &c) {
  QWidget *f = c.frame1 = frame(client, "Frame1", "Program Control", {0, 0, 6615, 2775});
  c.btnStart = button(f, "btnStart", "Start A/D", {120, 240, 855, 495});
  c.btnNew = button(f, "btnNew", "Start SAVIMG", {1080, 240, 855, 495});
  c.btnStopSaving = button(f, "btnStopSaving", "Stop SAVING", {2040, 240, 855, 495});
  c.btnActive = button(f, "btnActive", "not Saving", {3000, 240, 1095, 495});
  c.btnActive->setFont(boldFont(9.75));
  c.btnStop = button(f, "btnStop", "Stop A/D", {4200, 240, 855, 495});
  for (QPushButton *disabled : {c.btnNew, c.btnStopSaving, c.btnActive, c.btnStop}) {
    disabled->setEnabled(false);
  }
  c.chkSizeLimit = checkBox(f, "chkSizeLimit", "Limit File Size", {5400, 360, 975, 375});
  label(f, "Label1", "Save File Name", {120, 960, 1215, 255});
  c.fileNm = textBox(f, "fileNm", "", {1440, 840, 4935, 375});
  c.fileNm->setEnabled(false);
  label(f, "Label2", "Base File Dir:", {360, 1440, 1335, 255});
  c.baseFileNm = textBox(f, "baseFileNm", "", {1440, 1320, 2415, 375});
  label(f, "Label8", "Estimated Maximum File Length (sec)", {4200, 1320, 1575, 495});
  c.maxFileLenSec =
      numberEdit(f, "maxFileLenSec", 120, 0, kMaxFileLengthSec, {5760, 1320, 735, 315});
  label(f, "Label6", "Kilo Bytes Written", {4440, 1920, 1335, 255});
  c.fileSizeBytes = numberEdit(f, "fileSizeBytes", 0, 0, kMaxFileSizeKb, {5760, 1800, 735, 315});
  c.fileSizeBytes->setEnabled(false);
  c.fileGauge = placed(new QtGauge(f), "FileGauge", {2520, 1800, 1815, 495});
  label(f, "Label4", "Digitizing Rate:", {480, 2040, 1215, 255});
  c.digitRate = numberEdit(f, "digitRate", 44100, 1000, 44100, {1680, 1920, 615, 315});
  label(f, "Label5", "FFT (power of two!)", {120, 2400, 1575, 255});
  // The spectrogram takes powers of two from 64 to 1024: "--" at 64 and "+" at 1024 do nothing.
  c.fftSize = numberEdit(f, "fftSize", 512, 64, 1024, {1680, 2280, 615, 315});
  c.fftSize->setEnabled(false);
  c.fftUp = button(f, "fftUp", "+", {2400, 2400, 375, 255});
  c.fftDown = button(f, "fftDown", "--", {2760, 2400, 375, 255});
  label(f, "Label7", "Maximum File Size (kBytes)", {3480, 2400, 2055, 255});
  c.maxFileSizeBytes =
      numberEdit(f, "maxFileSizeBytes", 10000, 0, kMaxFileSizeKb, {5520, 2280, 975, 315});
}

void buildMode(QWidget *client, Controls &c) {
  c.frame2 = frame(client, "Frame2", "Mode", {6720, 0, 1455, 2535});
  c.frame3 = frame(c.frame2, "Frame3", "Input", {120, 360, 1095, 975});
  c.frame4 = frame(c.frame2, "Frame4", "Display", {120, 1320, 1095, 1095});
  c.inMode[0] = placed(new QRadioButton("mono", c.frame3), "inMode0", {120, 240, 855, 255});
  c.inMode[1] = placed(new QRadioButton("stereo", c.frame3), "inMode1", {120, 480, 855, 255});
  c.displayMode[0] =
      placed(new QRadioButton("Left", c.frame4), "displayMode0", {120, 360, 855, 255});
  c.displayMode[1] =
      placed(new QRadioButton("Right", c.frame4), "displayMode1", {120, 720, 855, 255});
  c.inModeGroup = new QButtonGroup(c.frame3);
  c.displayModeGroup = new QButtonGroup(c.frame4);
  for (int i = 0; i < 2; ++i) {
    c.inModeGroup->addButton(c.inMode[i], i);
    c.displayModeGroup->addButton(c.displayMode[i], i);
  }
  c.inMode[1]->setChecked(true);
  c.displayMode[0]->setChecked(true);
}

void buildTransducers(QWidget *client, Controls &c) {
  QWidget *f = c.frame6 = frame(client, "Frame6", "Transducers", {8280, 0, 1935, 2415});
  label(f, "Label13", "Speed Sound", {120, 600, 1095, 255});
  c.cSound = textBox(f, "cSound", "330", {1320, 600, 495, 285});
  label(f, "Label14", "Separation (m)", {120, 960, 1215, 255});
  c.dXDucers = textBox(f, "dXDucers", "1.5", {1320, 960, 495, 285});
}

void buildScene(QWidget *client, Controls &c) {
  auto *s = c.scene = placed(new BearingSceneWidget(client), "scene", {10320, 0, 4095, 5055});
  label(s, "Label12", "Bearing (deg)", {0, 0, 975, 255});
  c.bearVal = textBox(s, "bearVal", "0.0", {1200, 0, 1095, 525});
  c.bearVal->setFont(boldFont(13.5));
  c.triggering = placed(new IndicatorLight("Got Trigger", s), "triggering", {2880, 0, 1095, 495});
  c.chkReflect = checkBox(s, "chkReflect", "Reflect", {3120, 480, 855, 375});
  c.chkReflect->setChecked(true);
  c.x1 = label(s, "X1", "X", {840, 360, 255, 255});
  c.x2 = label(s, "X2", "X", {2760, 360, 255, 255});
  c.x1->setFont(boldFont(8.25));
  c.x2->setFont(boldFont(8.25));
}

void buildCorrelator(QWidget *client, Controls &c) {
  QWidget *f = c.frame5 = frame(client, "Frame5", "Cross Correlator", {6960, 6960, 7455, 5535});
  label(f, "Label9", "ms               Samples", {1440, 120, 1575, 255});
  label(f, "Label3", "Block Size", {240, 360, 1335, 255});
  c.blockSizeMS = textBox(f, "blockSizeMS", "", {1200, 360, 615, 285});
  c.blockSize = placed(new BlockSizeStepper(f), "blockSize", {2280, 360, 300, 375});
  c.blockSizeValue = textBox(f, "blockSizeValue", "65536", {2760, 360, 615, 285});
  c.blockSizeValue->setText(QString::number(FormState::kStartBlockLen));
  c.chkCrossCorr = checkBox(f, "chkCrossCorr", "Run Cross Correlation", {3480, 360, 2055, 375});
  c.btnDoingCross =
      placed(new IndicatorLight("Doing Cross", f), "btnDoingCross", {5520, 240, 1695, 495});
  label(f, "Label10", "Delay (ms)", {960, 840, 975, 255});
  c.delayMS = textBox(f, "delayMS", "", {2040, 840, 735, 285});
  label(f, "Label11", "Peak Detect Threshold", {3000, 840, 1695, 375});
  c.peakThreshold = textBox(f, "peakThreshold", "500", {4920, 720, 615, 375});
  c.crossPowerSpectrum = placed(new GraphWidget(f), "crossPowerSpectrum", {600, 1320, 5295, 4095});
  c.crossPowerSpectrum->setAxisLabels("Lag index", "Correlation");
}

void buildFilter(QWidget *client, Controls &c) {
  QWidget *f = c.frame7 = frame(client, "Frame7", " Filter ", {1200, 12600, 5055, 1860});
  for (int i = 0; i < kSliderCount; ++i) {
    const std::string name = "sl0_" + std::to_string(i);
    c.sl0[static_cast<std::size_t>(i)] =
        placed(new QtSlider(f), name.c_str(), {120 + 240 * i, 240, 255, 1215});
  }
  struct ScaleLabel {
    const char *name;
    const char *text;
    int left;
    int height;
  };
  for (const ScaleLabel &scale :
       {ScaleLabel{"Label20", "200", 600, 255}, ScaleLabel{"Label19", "400", 1080, 255},
        ScaleLabel{"Label18", "800", 1560, 255}, ScaleLabel{"Label21", "1.6", 2040, 255},
        ScaleLabel{"Label17", "3.2", 2520, 255}, ScaleLabel{"Label16", "6.4", 3000, 375},
        ScaleLabel{"Label15", "12.8", 3480, 255}}) {
    label(f, scale.name, scale.text, {scale.left, 1440, 375, scale.height});
  }
}

void buildDisplays(QWidget *client, Controls &c) {
  c.levelMeter[0] = placed(new LevelMeterWidget(client), "LevelMeter0", {120, 2880, 6135, 375});
  label(client, "Label23", "L", {6360, 3000, 255, 255});
  c.levelMeter[1] = placed(new LevelMeterWidget(client), "LevelMeter1", {120, 3360, 6135, 375});
  label(client, "Label24", "R", {6360, 3480, 255, 255});
  c.spectrogram = placed(new SpectrogramWidget(client), "Spectrogram", {120, 3840, 6615, 8655});
  c.spectrum = placed(new SpectrumView(client), "Spectrum", {6840, 2520, 3375, 2055});
  c.avePwrSpectrum = placed(new GraphWidget(client), "avePwrSpectrum", {6840, 4560, 3375, 2175});
  c.avePwrSpectrum->setLogarithmicX(true);
  c.avePwrSpectrum->setAxisLabels("Hz", "Band power");
  c.chkAFC = checkBox(client, "chkAFC", "AFC", {10440, 5160, 735, 375});
  c.chkHighPass = checkBox(client, "chkHighPass", "Use High Pass", {10440, 5520, 1575, 255});
  label(client, "Label29", "Background Subtraction Averaging Time (sec)", {10320, 6000, 1575, 735});
  c.backAveTime =
      numberEdit(client, "backAveTime", kStartAveragingSeconds, 1, 100000, {11160, 6480, 375, 315});
}

void buildFilterControls(QWidget *client, Controls &c) {
  c.btnEq = button(client, "BtnEq", "EQ On", {0, 12600, 975, 375});
  label(client, "Label22", "One-Half Octave Bands Starting at 100 Hz", {0, 13680, 1095, 855});
  c.setPass[1] = button(client, "setPass1", "Set High Pass", {6360, 12720, 855, 495});
  c.setPass[2] = button(client, "setPass2", "Set Band Pass", {6360, 13320, 855, 495});
  c.setPass[0] = button(client, "setPass0", "Set Low Pass", {6360, 13920, 855, 495});
  c.highPass = decimalEdit(client, "highPass", 0.5, 0.0, 1000.0, {7320, 12720, 615, 315});
  label(client, "Label25", "kHz", {7440, 13080, 375, 255});
  c.resetFilter = button(client, "resetFilter", "Reset Filter", {7320, 13440, 975, 375});
  c.lowPass = decimalEdit(client, "lowPass", 5.0, 0.0, 1000.0, {7320, 13920, 615, 315});
  label(client, "Label26", "kHz", {7320, 14280, 615, 255});
  c.cmdExpand = button(client, "cmdExpand", "Expand", {8400, 13680, 1095, 375});
  c.cmdContract = button(client, "cmdContract", "Contract", {8400, 14160, 1095, 375});
}

void buildReadouts(QWidget *client, Controls &c) {
  label(client, "Label27_0", "Left Channel RMS", {8280, 12600, 1215, 375});
  c.rms[0] = decimalEdit(client, "rms0", 0.0, 0.0, 100000.0, {9600, 12600, 1095, 480});
  label(client, "Label27_1", "Right Channel RMS", {11040, 12600, 1215, 375});
  c.rms[1] = decimalEdit(client, "rms1", 0.0, 0.0, 100000.0, {12480, 12600, 1095, 480});
  label(client, "Label28", "Decibels", {8640, 13320, 855, 495});
  c.dB[0] = decimalEdit(client, "dB0", 0.0, -100.0, 1000.0, {9600, 13200, 975, 480});
  c.dB[1] = decimalEdit(client, "dB1", 0.0, -100.0, 1000.0, {12480, 13200, 975, 480});
  QFont readout = boldFont(8.25);
  readout.setPixelSize(19);
  for (QtDecimalEdit *box : {c.rms[0], c.rms[1], c.dB[0], c.dB[1]}) {
    box->setFont(readout);
    box->setReadOnly(true);
  }
  c.playWAVFile = button(client, "playWAVFile", "Play FIle", {10920, 13200, 1095, 495});
}

} // namespace

Controls buildControls(QWidget *client) {
  client->setFont(windowFont());
  Controls c;
  buildProgramControl(client, c);
  buildMode(client, c);
  buildTransducers(client, c);
  buildScene(client, c);
  buildCorrelator(client, c);
  buildFilter(client, c);
  buildDisplays(client, c);
  buildFilterControls(client, c);
  buildReadouts(client, c);
  return c;
}

// Liberation Sans has the narrow widths the places were made for; the platform's sans-serif
// stands in where it is missing.
QFont windowFont() {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(8.25);
  return font;
}

QSize clientAreaSize() { return twipsToSize(kClientWidthTwips, kClientHeightTwips); }

} // namespace bs
