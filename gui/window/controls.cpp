#include "gui/window/controls.h"

#include "analysis/correlator.h"
#include "gui/widgets/bearing_scene_widget.h"
#include "gui/widgets/block_size_stepper.h"
#include "gui/widgets/frequency_label.h"
#include "gui/widgets/graph_widget.h"
#include "gui/widgets/indicator_light.h"
#include "gui/widgets/level_meter_widget.h"
#include "gui/widgets/qt_controls.h"
#include "gui/widgets/spectrogram_widget.h"
#include "gui/widgets/spectrum_view.h"
#include "gui/widgets/twips.h"
#include "gui/widgets/wrapping_button.h"
#include "recording/file_limits.h"
#include "session/defaults.h"
#include "session/settings.h"

#include <QFont>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <bit>
#include <cmath>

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

// A box whose starting text is wider than the room inside its frame shows it a little smaller.
void fitBoxText(QWidget *box, const QString &text, int room) {
  QFont font = box->font();
  while (QFontMetrics(font).horizontalAdvance(text) > room &&
         font.pointSizeF() - 0.25 >= kSmallestCaptionPoints) {
    font.setPointSizeF(font.pointSizeF() - 0.25);
  }
  box->setFont(font);
}

// The room a text box's style leaves inside its frame, less the margins a line edit keeps
// either side of its text: a style with a wider frame leaves less.
int textRoom(QLineEdit *box) {
  constexpr int kLineEditMargins = 4;
  box->ensurePolished();
  QStyleOptionFrame frame;
  frame.initFrom(box);
  frame.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, box);
  return box->style()->subElementRect(QStyle::SE_LineEditContents, &frame, box).width() -
         kLineEditMargins;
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

QPushButton *button(QWidget *parent, const char *name, const QString &caption, Place place) {
  return placed(new WrappingButton(caption, parent), name, place);
}

QCheckBox *checkBox(QWidget *parent, const char *name, const char *caption, Place place) {
  auto *box = placed(new QCheckBox(QString::fromUtf8(caption), parent), name, place);
  fitCaption(box);
  return box;
}

QLineEdit *textBox(QWidget *parent, const char *name, const QString &text, Place place) {
  auto *box = placed(new QLineEdit(text, parent), name, place);
  fitBoxText(box, box->text(), textRoom(box));
  box->setCursorPosition(0);
  return box;
}

// A box that shows a result: it takes no typing and no Tab stop.
void showOnly(QLineEdit *box) {
  box->setReadOnly(true);
  box->setFocusPolicy(Qt::NoFocus);
}

QGroupBox *groupBox(QWidget *parent, const char *name, const char *caption, Place place) {
  return placed(new QGroupBox(QString::fromUtf8(caption), parent), name, place);
}

// The number boxes are typed into; their places leave no room for spin arrows.
QtNumberEdit *numberEdit(QWidget *parent, const char *name, int value, int minimum, int maximum,
                         Place place) {
  auto *edit = placed(new QtNumberEdit(value, minimum, maximum, parent), name, place);
  edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
  // A spin box's frame and margins, without its arrows.
  constexpr int kSpinBoxFrameAndMargins = 6;
  fitBoxText(edit, QString::number(maximum), edit->width() - kSpinBoxFrameAndMargins);
  return edit;
}

QtDecimalEdit *decimalEdit(QWidget *parent, const char *name, double value, double minimum,
                           double maximum, Place place) {
  auto *edit = placed(new QtDecimalEdit(value, minimum, maximum, 2, parent), name, place);
  edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
  return edit;
}

void buildProgramControl(QWidget *client, Controls &c) {
  QWidget *f = c.programControlGroup =
      groupBox(client, "programControlGroup", "Program Control", {0, 0, 6615, 2775});
  c.startCaptureButton = button(f, "startCaptureButton", "Start A/D", {120, 240, 855, 495});
  c.newFileButton = button(f, "newFileButton", "Start SAVIMG", {1080, 240, 855, 495});
  c.stopSavingButton = button(f, "stopSavingButton", "Stop SAVING", {2040, 240, 855, 495});
  c.savingIndicator = button(f, "savingIndicator", savingCaption(false), {3000, 240, 1095, 495});
  c.savingIndicator->setFont(boldFont(9.75));
  c.stopCaptureButton = button(f, "stopCaptureButton", "Stop A/D", {4200, 240, 855, 495});
  for (QPushButton *disabled :
       {c.newFileButton, c.stopSavingButton, c.savingIndicator, c.stopCaptureButton}) {
    disabled->setEnabled(false);
  }
  c.limitFileSizeCheck =
      checkBox(f, "limitFileSizeCheck", "Limit File Size", {5400, 360, 975, 375});
  label(f, "fileNameLabel", "Save File Name", {120, 960, 1215, 255});
  c.fileNameBox = textBox(f, "fileNameBox", "", {1440, 840, 4935, 375});
  c.fileNameBox->setEnabled(false);
  label(f, "baseFolderLabel", "Base File Dir:", {360, 1440, 1335, 255});
  c.baseFolderEdit = textBox(f, "baseFolderEdit", "", {1440, 1320, 2415, 375});
  label(f, "maxFileSecondsLabel", "Estimated Maximum File Length (sec)", {4200, 1320, 1575, 495});
  c.maxFileSecondsEdit = numberEdit(f, "maxFileSecondsEdit", defaults::kFileSeconds, 0,
                                    kMaxFileLengthSec, {5760, 1320, 735, 315});
  label(f, "kbWrittenLabel", "Kilo Bytes Written", {4440, 1920, 1335, 255});
  c.kbWrittenBox = numberEdit(f, "kbWrittenBox", 0, 0, kMaxFileSizeKb, {5760, 1800, 735, 315});
  c.kbWrittenBox->setEnabled(false);
  c.fileProgressGauge = placed(new QtGauge(f), "fileProgressGauge", {2520, 1800, 1815, 495});
  label(f, "sampleRateLabel", "Digitizing Rate:", {480, 2040, 1215, 255});
  c.sampleRateEdit = numberEdit(f, "sampleRateEdit", defaults::kRate, defaults::kLowestRate,
                                defaults::kHighestRate, {1680, 1920, 615, 315});
  label(f, "fftLengthLabel", "FFT (power of two!)", {120, 2400, 1575, 255});
  // The spectrogram takes powers of two within its range: "--" at the shortest and "+" at the
  // longest do nothing.
  c.fftLengthEdit = numberEdit(f, "fftLengthEdit", 512, SpectrogramWidget::kMinFftLength,
                               SpectrogramWidget::kMaxFftLength, {1680, 2280, 615, 315});
  c.fftLengthEdit->setEnabled(false);
  c.fftDoubleButton = button(f, "fftDoubleButton", "+", {2400, 2400, 375, 255});
  c.fftHalveButton = button(f, "fftHalveButton", "--", {2760, 2400, 375, 255});
  label(f, "maxFileSizeKbLabel", "Maximum File Size (kBytes)", {3480, 2400, 2055, 255});
  c.maxFileSizeKbEdit = numberEdit(f, "maxFileSizeKbEdit", defaults::kFileKb, 0, kMaxFileSizeKb,
                                   {5520, 2280, 975, 315});
}

void buildMode(QWidget *client, Controls &c) {
  c.modeGroup = groupBox(client, "modeGroup", "Mode", {6720, 0, 1455, 2535});
  c.inputModeGroup = groupBox(c.modeGroup, "inputModeGroup", "Input", {120, 360, 1095, 975});
  c.displayChannelGroup =
      groupBox(c.modeGroup, "displayChannelGroup", "Display", {120, 1320, 1095, 1095});
  c.inputModeButtons[0] =
      placed(new QRadioButton("mono", c.inputModeGroup), "monoOption", {120, 240, 855, 255});
  c.inputModeButtons[1] =
      placed(new QRadioButton("stereo", c.inputModeGroup), "stereoOption", {120, 480, 855, 255});
  c.displayChannelButtons[0] = placed(new QRadioButton("Left", c.displayChannelGroup),
                                      "leftChannelOption", {120, 360, 855, 255});
  c.displayChannelButtons[1] = placed(new QRadioButton("Right", c.displayChannelGroup),
                                      "rightChannelOption", {120, 720, 855, 255});
  c.inputModeChoice = new QButtonGroup(c.inputModeGroup);
  c.displayChannelChoice = new QButtonGroup(c.displayChannelGroup);
  for (int i = 0; i < 2; ++i) {
    c.inputModeChoice->addButton(c.inputModeButtons[i], i);
    c.displayChannelChoice->addButton(c.displayChannelButtons[i], i);
  }
  c.inputModeButtons[1]->setChecked(true);
  c.displayChannelButtons[0]->setChecked(true);
}

void buildTransducers(QWidget *client, Controls &c) {
  QWidget *f = c.transducerGroup =
      groupBox(client, "transducerGroup", "Transducers", {8280, 0, 1935, 2415});
  label(f, "speedOfSoundLabel", "Speed Sound", {120, 600, 1095, 255});
  c.speedOfSoundEdit =
      textBox(f, "speedOfSoundEdit", QString::fromStdString(settingText(defaults::kSpeedOfSound)),
              {1320, 600, 495, 285});
  label(f, "separationLabel", "Separation (m)", {120, 960, 1215, 255});
  c.separationEdit =
      textBox(f, "separationEdit", QString::fromStdString(settingText(defaults::kSeparation)),
              {1320, 960, 495, 285});
}

void buildScene(QWidget *client, Controls &c) {
  auto *s = c.bearingScene =
      placed(new BearingSceneWidget(client), "bearingScene", {10320, 0, 4095, 5055});
  label(s, "bearingLabel", "Bearing (deg)", {0, 0, 975, 255});
  // Empty until there is a bearing: "0.0" would read as a source straight ahead.
  c.bearingBox = textBox(s, "bearingBox", "", {1200, 0, 1095, 525});
  c.bearingBox->setFont(boldFont(13.5));
  c.triggerLight =
      placed(new IndicatorLight("Got Trigger", s), "triggerLight", {2880, 0, 1095, 495});
  c.reflectCheck = checkBox(s, "reflectCheck", "Reflect", {3120, 480, 855, 375});
  c.reflectCheck->setChecked(defaults::kReflect);
  using Scene = BearingSceneWidget;
  c.leftMark = label(s, "leftMark", "X", {Scene::kLeftMarkLeft, Scene::kMarkTop, 255, 255});
  c.rightMark = label(s, "rightMark", "X", {Scene::kRightMarkLeft, Scene::kMarkTop, 255, 255});
  c.leftMark->setFont(boldFont(8.25));
  c.rightMark->setFont(boldFont(8.25));
  s->setMarks(c.leftMark, c.rightMark);
}

void buildCorrelator(QWidget *client, Controls &c) {
  QWidget *f = c.correlatorGroup =
      groupBox(client, "correlatorGroup", "Cross Correlator", {6960, 6960, 7455, 5535});
  label(f, "blockUnitsLabel", "ms               Samples", {1440, 120, 1575, 255});
  label(f, "blockSizeLabel", "Block Size", {240, 360, 1335, 255});
  c.blockMillisecondsBox = textBox(f, "blockMillisecondsBox", "", {1200, 360, 615, 285});
  c.blockSizeStepper = placed(new BlockSizeStepper(f), "blockSizeStepper", {2280, 360, 300, 375});
  // The step control counts doublings: its arrows reach the shortest and the longest block.
  c.blockSizeStepper->setRange(std::countr_zero(static_cast<std::uint32_t>(kShortestBlock)),
                               std::countr_zero(static_cast<std::uint32_t>(kLongestBlock)));
  c.blockSizeStepper->setValue(std::countr_zero(static_cast<std::uint32_t>(defaults::kBlockSize)));
  c.blockSamplesBox = textBox(f, "blockSamplesBox", "65536", {2760, 360, 615, 285});
  c.blockSamplesBox->setText(QString::number(defaults::kBlockSize));
  c.correlateCheck = checkBox(f, "correlateCheck", "Run Cross Correlation", {3480, 360, 2055, 375});
  c.correlatingLight =
      placed(new IndicatorLight("Doing Cross", f), "correlatingLight", {5520, 240, 1695, 495});
  label(f, "delayLabel", "Delay (ms)", {960, 840, 975, 255});
  c.delayBox = textBox(f, "delayBox", "", {2040, 840, 735, 285});
  for (QLineEdit *shown : {c.bearingBox, c.delayBox, c.blockMillisecondsBox, c.blockSamplesBox}) {
    showOnly(shown);
  }
  label(f, "thresholdLabel", "Peak Detect Threshold", {3000, 840, 1695, 375});
  c.thresholdEdit =
      textBox(f, "thresholdEdit", QString::number(defaults::kThreshold), {4920, 720, 615, 375});
  c.lagPlot = placed(new GraphWidget(f), "lagPlot", {600, 1320, 5295, 4095});
  c.lagPlot->setAxisLabels("Delay (ms)", "Correlation (1/1000)");
  c.lagPlot->setFixedValueRange(0.0, 1050.0);
  c.lagPlot->setReadout([](double delayMs, double thousandths) {
    return QStringLiteral("%1 ms  %2/1000")
        .arg(delayMs, 0, 'f', 3)
        .arg(QString::number(thousandths, 'f', 0));
  });
}

void buildFilter(QWidget *client, Controls &c) {
  QWidget *f = c.filterGroup =
      groupBox(client, "filterGroup", " Filter ", {1200, 12600, 5055, 1860});
  for (int i = 0; i < kBandSliderCount; ++i) {
    const std::string name = "bandSlider" + std::to_string(i);
    c.bandSliders[static_cast<std::size_t>(i)] =
        placed(new QtSlider(f), name.c_str(), {120 + 240 * i, 240, 255, 1215});
  }
  struct ScaleLabel {
    const char *name;
    const char *text;
    int left;
    int height;
  };
  for (const ScaleLabel &scale : {ScaleLabel{"scale200HzLabel", "200", 600, 255},
                                  ScaleLabel{"scale400HzLabel", "400", 1080, 255},
                                  ScaleLabel{"scale800HzLabel", "800", 1560, 255},
                                  ScaleLabel{"scale1600HzLabel", "1.6", 2040, 255},
                                  ScaleLabel{"scale3200HzLabel", "3.2", 2520, 255},
                                  ScaleLabel{"scale6400HzLabel", "6.4", 3000, 375},
                                  ScaleLabel{"scale12800HzLabel", "12.8", 3480, 255}}) {
    label(f, scale.name, scale.text, {scale.left, 1440, 375, scale.height});
  }
}

void buildDisplays(QWidget *client, Controls &c) {
  c.levelMeters[0] = placed(new LevelMeterWidget(client), "leftLevelMeter", {120, 2880, 6135, 375});
  label(client, "leftMeterLabel", "L", {6360, 3000, 255, 255});
  c.levelMeters[1] =
      placed(new LevelMeterWidget(client), "rightLevelMeter", {120, 3360, 6135, 375});
  label(client, "rightMeterLabel", "R", {6360, 3480, 255, 255});
  c.spectrogram = placed(new SpectrogramWidget(client), "spectrogram", {120, 3840, 6615, 8655});
  c.spectrumView = placed(new SpectrumView(client), "spectrumView", {6840, 2520, 3375, 2055});
  c.bandPowerPlot = placed(new GraphWidget(client), "bandPowerPlot", {6840, 4560, 3375, 2175});
  c.bandPowerPlot->setLogarithmicX(true);
  // A band's power is the mean amplitude of its spectrum lines in sample units, where a
  // full-scale sine reads 32768.
  c.bandPowerPlot->setAxisLabels("Frequency (Hz)", "Amplitude (LSB)");
  c.bandPowerPlot->setReadout([](double lowerEdgeHz, double amplitude) {
    const QString band = QStringLiteral("from %1: %2")
                             .arg(frequencyText(lowerEdgeHz), QString::number(amplitude, 'f', 0));
    return amplitude > 0.0 ? QStringLiteral("%1 (%2 dBFS)")
                                 .arg(band)
                                 .arg(20.0 * std::log10(amplitude / 32768.0), 0, 'f', 1)
                           : band;
  });
  c.afcCheck = checkBox(client, "afcCheck", "AFC", {10440, 5160, 735, 375});
  c.useHighPassCheck =
      checkBox(client, "useHighPassCheck", "Use High Pass", {10440, 5520, 1575, 255});
  label(client, "averagingSecondsLabel", "Background Subtraction Averaging Time (sec)",
        {10320, 6000, 1575, 735});
  c.averagingSecondsEdit = numberEdit(client, "averagingSecondsEdit", defaults::kAveragingSeconds,
                                      defaults::kShortestAveragingSeconds,
                                      defaults::kLongestAveragingSeconds, {11160, 6480, 375, 315});
}

void buildFilterControls(QWidget *client, Controls &c) {
  c.equalizerButton =
      button(client, "equalizerButton", equalizerCaption(true), {0, 12600, 975, 375});
  label(client, "bandsNoteLabel", "One-Half Octave Bands Starting at 100 Hz",
        {0, 13680, 1095, 855});
  c.bandPresetButtons[1] =
      button(client, "setHighPassButton", "Set High Pass", {6360, 12720, 855, 495});
  c.bandPresetButtons[2] =
      button(client, "setBandPassButton", "Set Band Pass", {6360, 13320, 855, 495});
  c.bandPresetButtons[0] =
      button(client, "setLowPassButton", "Set Low Pass", {6360, 13920, 855, 495});
  c.highPassKhzEdit = decimalEdit(client, "highPassKhzEdit", defaults::kHighPassKhz, 0.0,
                                  defaults::kHighestCornerKhz, {7320, 12720, 615, 315});
  label(client, "highPassKhzLabel", "kHz", {7440, 13080, 375, 255});
  c.resetFilterButton =
      button(client, "resetFilterButton", "Reset Filter", {7320, 13440, 975, 375});
  c.lowPassKhzEdit = decimalEdit(client, "lowPassKhzEdit", defaults::kLowPassKhz, 0.0,
                                 defaults::kHighestCornerKhz, {7320, 13920, 615, 315});
  label(client, "lowPassKhzLabel", "kHz", {7320, 14280, 615, 255});
  c.expandButton = button(client, "expandButton", "Expand", {8400, 13680, 1095, 375});
  c.contractButton = button(client, "contractButton", "Contract", {8400, 14160, 1095, 375});
}

void buildReadouts(QWidget *client, Controls &c) {
  label(client, "leftRmsLabel", "Left Channel RMS", {8280, 12600, 1215, 375});
  c.rmsBoxes[0] = decimalEdit(client, "leftRmsBox", 0.0, 0.0, 100000.0, {9600, 12600, 1095, 480});
  label(client, "rightRmsLabel", "Right Channel RMS", {11040, 12600, 1215, 375});
  c.rmsBoxes[1] = decimalEdit(client, "rightRmsBox", 0.0, 0.0, 100000.0, {12480, 12600, 1095, 480});
  label(client, "decibelsLabel", "Decibels", {8640, 13320, 855, 495});
  c.decibelBoxes[0] =
      decimalEdit(client, "leftDecibelsBox", 0.0, -100.0, 1000.0, {9600, 13200, 975, 480});
  c.decibelBoxes[1] =
      decimalEdit(client, "rightDecibelsBox", 0.0, -100.0, 1000.0, {12480, 13200, 975, 480});
  QFont readout = boldFont(8.25);
  readout.setPixelSize(19);
  for (QtDecimalEdit *box : {c.rmsBoxes[0], c.rmsBoxes[1], c.decibelBoxes[0], c.decibelBoxes[1]}) {
    box->setFont(readout);
    box->setReadOnly(true);
    box->setShrinkToFit(true);
  }
  c.playFileButton = button(client, "playFileButton", "Play FIle", {10920, 13200, 1095, 495});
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
QString savingCaption(bool saving) {
  return saving ? QStringLiteral("Saving") : QStringLiteral("not Saving");
}

QString equalizerCaption(bool on) {
  return on ? QStringLiteral("EQ On") : QStringLiteral("EQ Off");
}

QFont windowFont() {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(8.25);
  return font;
}

QSize clientAreaSize() { return twipsToSize(kClientWidthTwips, kClientHeightTwips); }

} // namespace bs
