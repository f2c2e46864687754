#include "app/window_command.h"

#include "core/parse.h"
#include "kits/audio/portaudio_capture.h"
#include "kits/audio/simulated_source.h"
#include "ui/main_form.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFont>

namespace bs {

namespace {

const QCommandLineOption &simulateOption() {
  static const QCommandLineOption option(
      "simulate",
      "Open the window on the simulated source: broadband noise from a source at "
      "BEARING_DEG degrees from broadside, positive toward the right transducer.",
      "BEARING_DEG");
  return option;
}

std::unique_ptr<CaptureDevice> chooseDevice(const QCommandLineParser &parser) {
  if (!parser.isSet(simulateOption()) && !listInputDevices().empty()) {
    return std::make_unique<PortAudioCapture>();
  }
  auto source = std::make_unique<SimulatedSource>();
  source->setBearingDegrees(parseDecimal(parser.value(simulateOption()).toStdString()).value_or(0));
  return source;
}

} // namespace

void addWindowOptions(QCommandLineParser &parser) { parser.addOption(simulateOption()); }

int runWindow(QApplication &app, const QCommandLineParser &parser) {
  QFont font(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(8.25);
  QApplication::setFont(font);

  MainForm window(chooseDevice(parser));
  window.show();
  return app.exec();
}

} // namespace bs
