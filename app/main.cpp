#include "app/analyze_command.h"
#include "app/headless_command.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <variant>

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("bearingscope");
  QCoreApplication::setApplicationVersion(BEARINGSCOPE_VERSION);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "BearingScope - sound board display with capture and cross correlation.\n"
      "Shows levels, spectra and band power of two transducers on the left and right\n"
      "inputs, measures the delay between them and draws the bearing to the source.");
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  bs::addAnalyzeOptions(parser);
  bs::addHeadlessOptions(parser);

  const auto badOptions = [](const QString &message) {
    std::fprintf(stderr, "bearingscope: %s\nTry 'bearingscope --help'.\n", qPrintable(message));
    return bs::kExitBadOptions;
  };
  if (!parser.parse(QCoreApplication::arguments())) {
    return badOptions(parser.errorText());
  }
  if (parser.isSet(help)) {
    parser.showHelp(0);
  }
  if (parser.isSet(version)) {
    parser.showVersion();
  }
  if (!parser.positionalArguments().isEmpty()) {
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

  std::fputs("bearingscope: the window is not part of this build yet; see --help.\n", stdout);
  return 0;
}
