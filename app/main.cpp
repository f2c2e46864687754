#include "app/analyze_command.h"
#include "app/headless_command.h"
#include "app/option_table.h"
#include "app/window_command.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <variant>

namespace {

bool wantsWindow(int argc, char *argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (bs::runsWithoutWindow(argv[i])) {
      return false;
    }
  }
  return true;
}

int badOptions(const QString &message) {
  std::fprintf(stderr, "bearingscope: %s\nTry 'bearingscope --help'.\n", qPrintable(message));
  return bs::kExitBadOptions;
}

// Qt ends the program when no display can be opened; say so in words first.
bool displayAvailable() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char *argv[]) {
  std::unique_ptr<QCoreApplication> app;
  if (wantsWindow(argc, argv)) {
    if (!displayAvailable()) {
      std::fputs("bearingscope: no display to open the window on; --headless and --analyze run "
                 "without one (see --help).\n",
                 stderr);
      return 1;
    }
    app = std::make_unique<QApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  QCoreApplication::setApplicationName("bearingscope");
  QCoreApplication::setApplicationVersion(BEARINGSCOPE_VERSION);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "BearingScope - sound board display with capture and cross correlation.\n"
      "Shows levels, spectra and band power of two transducers on the left and right\n"
      "inputs, measures the delay between them and draws the bearing to the source.\n"
      "With no command it opens the window.");
  bs::addOptions(parser);

  if (!parser.parse(QCoreApplication::arguments())) {
    return badOptions(parser.errorText());
  }
  if (bs::optionSet(parser, bs::Option::Help)) {
    parser.showHelp(0);
  }
  if (bs::optionSet(parser, bs::Option::Version)) {
    parser.showVersion();
  }
  // Paths after those of --analyze are more files to analyze.
  if (!parser.positionalArguments().isEmpty() && !bs::optionSet(parser, bs::Option::Analyze) &&
      !bs::optionSet(parser, bs::Option::FilesFrom)) {
    return badOptions("unexpected argument: " + parser.positionalArguments().first());
  }

  if (bs::listDevicesRequested(parser)) {
    return bs::runListDevices(stdout, stderr);
  }
  if (bs::headlessRequested(parser)) {
    const auto options = bs::readHeadlessOptions(parser);
    if (const auto *message = std::get_if<std::string>(&options)) {
      return badOptions(QString::fromStdString(*message));
    }
    return bs::runHeadless(std::get<bs::HeadlessOptions>(options), stdout, stderr);
  }
  if (bs::analyzeRequested(parser)) {
    const auto options = bs::readAnalyzeOptions(parser);
    if (const auto *message = std::get_if<std::string>(&options)) {
      return badOptions(QString::fromStdString(*message));
    }
    return bs::runAnalyze(std::get<bs::AnalyzeOptions>(options), stdout, stderr);
  }
  return bs::runWindow(*static_cast<QApplication *>(app.get()), parser);
}
