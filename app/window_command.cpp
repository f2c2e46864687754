#include "app/window_command.h"

#include "app/analysis_options.h"
#include "app/option_table.h"
#include "audio/device_catalog.h"
#include "audio/portaudio_capture.h"
#include "audio/portaudio_output.h"
#include "audio/simulated_source.h"
#include "audio/sndfile_wave_player.h"
#include "audio/sndfile_wave_writer.h"
#include "gui/window/main_form.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace bs {

namespace {

std::unique_ptr<CaptureDevice> chooseDevice(const WindowOptions &options) {
  if (!options.simulateBearing && !listInputDevices().empty()) {
    return std::make_unique<PortAudioCapture>();
  }
  auto source = std::make_unique<SimulatedSource>();
  source->setBearingDegrees(options.simulateBearing.value_or(0));
  return source;
}

// The settings file's values, as the window applies them; --simulate names the source,
// over the file's device.
void applyFile(MainForm &window, const SettingsOption &file, const WindowOptions &options) {
  SettingsRead read = file.read;
  if (options.simulateBearing) {
    read.settings.device.reset();
  }
  window.applySettings(read, QFileInfo(QString::fromLocal8Bit(file.path.c_str())).fileName());
}

// The parts the window is made with, on PortAudio and libsndfile.
WindowParts windowParts(std::unique_ptr<CaptureDevice> device) {
  return {std::move(device), std::make_unique<AudioDeviceCatalog>(),
          std::make_unique<SndfileWaveWriter>(), std::make_unique<SndfileWavePlayer>(),
          std::make_unique<PortAudioOutput>()};
}

} // namespace

std::variant<WindowOptions, WindowOptionsFault> readWindowOptions(const CommandLine &parser) {
  WindowOptions options;
  if (auto message = readSimulatedBearing(parser, options.simulateBearing)) {
    return WindowOptionsFault{*message};
  }
  auto settings = readSettingsOption(parser);
  if (auto *message = std::get_if<std::string>(&settings)) {
    return WindowOptionsFault{std::move(*message), true};
  }
  // The window names what it could not apply in a message box of its own.
  options.settings = std::move(std::get<std::optional<SettingsOption>>(settings));
  if (optionSet(parser, Option::Array)) {
    auto array = readArrayFile(parser);
    if (auto *message = std::get_if<std::string>(&array)) {
      return WindowOptionsFault{std::move(*message), true};
    }
    options.array = std::get<ArrayFile>(std::move(array));
  }
  options.correlate = optionSet(parser, Option::Correlate);
  options.start = optionSet(parser, Option::Start);
  return options;
}

void showSettingsFault(const WindowOptionsFault &fault) {
  QMessageBox box(
      QMessageBox::Critical, QStringLiteral("BearingScope"),
      QObject::tr("The window cannot open: %1.").arg(QString::fromLocal8Bit(fault.message.c_str())),
      QMessageBox::Close);
  box.setObjectName(QStringLiteral("settingsFaultBox"));
  box.exec();
}

int runWindow(QApplication &app, const WindowOptions &options) {
  std::unique_ptr<CaptureDevice> device = chooseDevice(options);
  SimulatedArrayScene *simulatedArray = device->simulatedArrayScene();
  MainForm window(windowParts(std::move(device)));
  window.show();
  if (options.settings) {
    applyFile(window, *options.settings, options);
  }
  if (options.array) {
    applyFile(window, options.array->settings, options);
    // The simulated source of --simulate DEG is heard by the array from that azimuth.
    if (simulatedArray && options.simulateBearing) {
      const SessionSettings &settings = window.session().settings();
      simulatedArray->setPath(simulatedSourcePath(options.array->geometry, settings.input.rate,
                                                  settings.correlation.transducers.speedOfSound,
                                                  *options.simulateBearing, 0.0));
    }
  }
  if (options.correlate) {
    window.controls().correlateCheck->setChecked(true);
  }
  if (options.start) {
    window.controls().startCaptureButton->click();
  }
  return app.exec();
}

} // namespace bs
