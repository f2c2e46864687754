// The window's program: the whole program with the window and the pictures of --plot. The
// command line's program (main.cpp) starts it for those.
#include "app/array_plot.h"
#include "app/headless_command.h"
#include "app/history_plot.h"
#include "app/option_table.h"
#include "app/print_settings.h"
#include "app/program.h"
#include "app/window_command.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <unistd.h>
#include <variant>

namespace {

bool displayNamed() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

constexpr const char *kWithoutDisplay = "--headless and --analyze run without one (see --help).\n";

// Qt ends the program with its own advice when the display named cannot be opened; while
// the window's application is made, that end is one plain line instead. The platform's
// warnings before it say the same less plainly.
void endWithoutDisplay(QtMsgType type, const QMessageLogContext &, const QString &) {
  if (type != QtFatalMsg) {
    return;
  }
  const QByteArray display = qgetenv("DISPLAY");
  std::fprintf(stderr, "bearingscope: cannot open the display%s%s%s; %s",
               display.isEmpty() ? "" : " \"", display.constData(), display.isEmpty() ? "" : "\"",
               kWithoutDisplay);
  std::fflush(stderr);
  _exit(1);
}

void endAsBadOptions(QtMsgType type, const QMessageLogContext &, const QString &) {
  if (type == QtFatalMsg) {
    _exit(bs::kExitBadOptions);
  }
}

// A display someone may look at: a box shown offscreen would wait for ever.
bool displayShown() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  return displayNamed() && !platform.startsWith("offscreen") && !platform.startsWith("minimal");
}

void keepOnlyCritical(QtMsgType type, const QMessageLogContext &, const QString &message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::fprintf(stderr, "bearingscope: %s\n", qPrintable(message));
  }
}

int runWindowCommand(int argc, char *argv[], const bs::CommandLine &parser) {
  const auto options = bs::readWindowOptions(parser);
  if (const auto *fault = std::get_if<bs::WindowOptionsFault>(&options)) {
    const int status = bs::badOptions(fault->message);
    if (fault->settingsFile && displayShown()) {
      // The box adds to the line on standard error; without a display it is left out.
      const QtMessageHandler previous = qInstallMessageHandler(endAsBadOptions);
      QApplication app(argc, argv);
      qInstallMessageHandler(previous);
      bs::showSettingsFault(*fault);
    }
    return status;
  }
  if (bs::optionSet(parser, bs::Option::PrintSettings)) {
    const auto &window = std::get<bs::WindowOptions>(options);
    bs::OperatorSettings fromFiles =
        window.settings ? window.settings->read.settings : bs::OperatorSettings{};
    if (window.array) {
      bs::takeKeysOf(window.array->settings.read.settings, fromFiles);
    }
    return bs::printSettings(bs::windowSettingsUsed(fromFiles), stdout, stderr);
  }
  if (!displayNamed()) {
    std::fprintf(stderr, "bearingscope: no display to open the window on; %s", kWithoutDisplay);
    return 1;
  }
  const QtMessageHandler previous = qInstallMessageHandler(endWithoutDisplay);
  QApplication app(argc, argv);
  qInstallMessageHandler(previous);
  return bs::runWindow(app, std::get<bs::WindowOptions>(options));
}

// Runs `command` with what painting a picture needs. The picture is painted in memory: no
// display is needed or opened, and what the platform says of its own setting up is no news
// for the operator.
template <typename Command> int withPictures(int argc, char *argv[], const Command &command) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(keepOnlyCritical);
  const QGuiApplication app(argc, argv);
  return command();
}

int runAnalyzeWithPlot(int argc, char *argv[], const bs::AnalyzeOptions &options, std::FILE *rows) {
  return withPictures(argc, argv,
                      [&] { return bs::runAnalyze(options, rows, stderr, bs::writeHistoryPlot); });
}

int runArrayWithPlot(int argc, char *argv[], const bs::ArrayOptions &options, std::FILE *rows) {
  return withPictures(
      argc, argv, [&] { return bs::runArrayAnalyze(options, rows, stderr, bs::writeArrayPlot); });
}

int runFixWithPlot(int argc, char *argv[], const bs::FixOptions &options) {
  return withPictures(argc, argv,
                      [&] { return bs::runFix(options, stdout, stderr, bs::writeArrayPlot); });
}

} // namespace

int main(int argc, char *argv[]) {
  return bs::runProgram(argc, argv,
                        {runWindowCommand, runAnalyzeWithPlot, runArrayWithPlot, runFixWithPlot,
                         bs::runHeadless, bs::runListDevices});
}
