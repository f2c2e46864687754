#include "app/window_command.h"

#include "app/option_table.h"
#include "audio/portaudio_capture.h"
#include "audio/simulated_source.h"
#include "base/parse.h"
#include "gui/window/main_form.h"

#include <QApplication>
#include <QCommandLineParser>

namespace bs {

namespace {

std::unique_ptr<CaptureDevice> chooseDevice(const QCommandLineParser &parser) {
  if (!optionSet(parser, Option::Simulate) && !listInputDevices().empty()) {
    return std::make_unique<PortAudioCapture>();
  }
  auto source = std::make_unique<SimulatedSource>();
  // The window takes any number here, and no number as broadside.
  source->setBearingDegrees(parseDecimal(optionValue(parser, Option::Simulate)).value_or(0));
  return source;
}

} // namespace

int runWindow(QApplication &app, const QCommandLineParser &parser) {
  MainForm window(chooseDevice(parser));
  window.show();
  if (optionSet(parser, Option::Correlate)) {
    window.controls().correlateCheck->setChecked(true);
  }
  if (optionSet(parser, Option::Start)) {
    window.controls().startCaptureButton->click();
  }
  return app.exec();
}

} // namespace bs
