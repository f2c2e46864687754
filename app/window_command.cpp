#include "app/window_command.h"

#include "audio/portaudio_capture.h"
#include "audio/simulated_source.h"
#include "base/parse.h"
#include "gui/window/main_form.h"

#include <QApplication>
#include <QCommandLineParser>

namespace bs {

namespace {

// --simulate BEARING_DEG is the listening station's option; the window takes it too.
const QString kSimulate = QStringLiteral("simulate");

const QCommandLineOption &startOption() {
  static const QCommandLineOption option("start", "Start capture as the window opens.");
  return option;
}

const QCommandLineOption &correlateOption() {
  static const QCommandLineOption option("correlate",
                                         "Tick \"Run Cross Correlation\" as the window opens.");
  return option;
}

std::unique_ptr<CaptureDevice> chooseDevice(const QCommandLineParser &parser) {
  if (!parser.isSet(kSimulate) && !listInputDevices().empty()) {
    return std::make_unique<PortAudioCapture>();
  }
  auto source = std::make_unique<SimulatedSource>();
  source->setBearingDegrees(parseDecimal(parser.value(kSimulate).toStdString()).value_or(0));
  return source;
}

} // namespace

void addWindowOptions(QCommandLineParser &parser) {
  parser.addOption(startOption());
  parser.addOption(correlateOption());
}

int runWindow(QApplication &app, const QCommandLineParser &parser) {
  MainForm window(chooseDevice(parser));
  window.show();
  if (parser.isSet(correlateOption())) {
    window.controls().correlateCheck->setChecked(true);
  }
  if (parser.isSet(startOption())) {
    window.controls().startCaptureButton->click();
  }
  return app.exec();
}

} // namespace bs
