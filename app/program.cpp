#include "app/program.h"

#include "app/headless_command.h"
#include "app/option_table.h"
#include "app/print_settings.h"
#include "app/rows_output.h"
#include "app/settings_option.h"
#include "base/file_output.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <span>
#include <variant>

namespace {

// The arguments as QCoreApplication would give them, read before there is one: the options
// are checked before anything needs a display.
QStringList argumentList(std::span<char *const> arguments) {
  QStringList list;
  for (const char *argument : arguments) {
    list.append(QString::fromLocal8Bit(argument));
  }
  return list;
}

// Qt words its errors as sentences ("Unknown option 'x'."); the program's own messages
// start in lower case and end without a full stop.
QString plainParserError(QString message) {
  if (message.size() > 1 && message.at(0).isUpper() && message.at(1).isLower()) {
    message[0] = message.at(0).toLower();
  }
  if (message.endsWith(QLatin1Char('.'))) {
    message.chop(1);
  }
  return message;
}

// The rows' file of --output, or standard output without it.
std::variant<bs::RowsOutput, std::string> rowsOutput(const QCommandLineParser &parser,
                                                     std::span<char *const> arguments) {
  if (!bs::optionSet(parser, bs::Option::Output)) {
    return bs::RowsOutput{};
  }
  const std::string path = bs::optionBytes(parser, bs::Option::Output, arguments);
  auto output = bs::openRowsOutput(path);
  if (auto *reason = std::get_if<std::string>(&output)) {
    return "cannot open " + path + " for the rows: " + *reason;
  }
  return output;
}

int cannotOpenRows(const std::string &message) {
  std::fprintf(stderr, "bearingscope: %s\n", message.c_str());
  return bs::kExitCannotWrite;
}

// The command's status, or kExitCannotWrite when the rows' file could not be completed.
int closedRows(const bs::RowsOutput &output, int status) {
  if (!bs::closeRowsOutput(output)) {
    std::fprintf(stderr, "bearingscope: cannot write the rows: %s\n",
                 bs::systemReason(errno).c_str());
    return status == bs::kExitDone ? bs::kExitCannotWrite : status;
  }
  return status;
}

} // namespace

namespace bs {

int badOptions(const QString &message) {
  std::fprintf(stderr, "bearingscope: %s\nTry 'bearingscope --help'.\n", qPrintable(message));
  return kExitBadOptions;
}

int runProgram(int argc, char *argv[], const WindowFrontEnds &frontEnds) {
  // Before anything opens a file that could take a closed stream's place.
  guardStandardStreams();
  QCoreApplication::setApplicationName("bearingscope");
  QCoreApplication::setApplicationVersion(BEARINGSCOPE_VERSION);
  const std::span<char *const> arguments(argv, static_cast<std::size_t>(argc));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "BearingScope - sound board display with capture and cross correlation.\n"
      "Shows levels, spectra and band power of two transducers on the left and right\n"
      "inputs, measures the delay between them and draws the bearing to the source.\n"
      "With no command it opens the window.");
  addOptions(parser);

  if (!parser.parse(argumentList(arguments))) {
    return badOptions(plainParserError(parser.errorText()));
  }
  if (optionSet(parser, Option::Help) || optionSet(parser, Option::Version)) {
    // The parser itself shows --help, --help-all (with Qt's options) and --version, and exits.
    const QCoreApplication app(argc, argv);
    parser.process(app);
  }
  // Paths after those of --analyze are more files to analyze; the one after --fix's is the
  // second station's rows.
  if (!parser.positionalArguments().isEmpty() && !optionSet(parser, Option::Analyze) &&
      !optionSet(parser, Option::FilesFrom) && !optionSet(parser, Option::Fix)) {
    return badOptions("unexpected argument: " + parser.positionalArguments().first());
  }
  if (const auto conflict = optionConflict(parser)) {
    return badOptions(QString::fromStdString(*conflict));
  }

  if (listDevicesRequested(parser)) {
    return runListDevices(stdout, stderr);
  }
  if (anyOptionSet(parser, OptionMode::Fix)) {
    auto options = readFixOptions(parser, arguments);
    if (const auto *message = std::get_if<std::string>(&options)) {
      return badOptions(QString::fromStdString(*message));
    }
    const auto &fix = std::get<FixOptions>(options);
    if (!fix.plotPath.empty()) {
      return frontEnds.fixWithPlot(argc, argv, fix);
    }
    return runFix(fix, stdout, stderr);
  }
  // A settings file that cannot be read stops the command before anything starts; options
  // given override what it gives. The window reads its own with its other options.
  OperatorSettings fromFile;
  if (headlessRequested(parser) || analyzeRequested(parser)) {
    auto settings = readSettingsOption(parser, arguments);
    if (const auto *message = std::get_if<std::string>(&settings)) {
      return badOptions(QString::fromStdString(*message));
    }
    if (const auto &given = std::get<std::optional<SettingsOption>>(settings)) {
      warnSettingsProblems(*given, stderr);
      fromFile = given->read.settings;
    }
  }
  if (headlessRequested(parser)) {
    // The array file's settings go over those of --settings, and the options over both.
    std::optional<ArrayLayout> array;
    if (optionSet(parser, Option::Array)) {
      if (auto fault = pairOptionGiven(parser)) {
        return badOptions(QString::fromStdString(*fault));
      }
      const auto geometry = takeArrayFile(parser, arguments, fromFile, stderr);
      if (const auto *message = std::get_if<std::string>(&geometry)) {
        return badOptions(QString::fromStdString(*message));
      }
      array = fromFile.array;
    }
    auto options = readHeadlessOptions(parser, fromFile);
    if (const auto *message = std::get_if<std::string>(&options)) {
      return badOptions(QString::fromStdString(*message));
    }
    auto &headless = std::get<HeadlessOptions>(options);
    headless.array = array;
    if (!headless.recordFolder.empty()) {
      headless.recordFolder = optionBytes(parser, Option::Record, arguments);
    }
    if (optionSet(parser, Option::PrintSettings)) {
      return printSettings(stationSettingsUsed(headless), stdout, stderr);
    }
    const auto rows = rowsOutput(parser, arguments);
    if (const auto *message = std::get_if<std::string>(&rows)) {
      return cannotOpenRows(*message);
    }
    const auto &output = std::get<RowsOutput>(rows);
    headless.header = !output.holdsRows;
    const QCoreApplication app(argc, argv);
    return closedRows(output, runHeadless(headless, output.file, stderr));
  }
  if (optionSet(parser, Option::Array) && analyzeRequested(parser)) {
    auto options = readArrayOptions(parser, arguments, fromFile, stderr);
    if (const auto *message = std::get_if<std::string>(&options)) {
      return badOptions(QString::fromStdString(*message));
    }
    const auto &array = std::get<ArrayOptions>(options);
    if (optionSet(parser, Option::PrintSettings)) {
      return printSettings(array.used, stdout, stderr);
    }
    if (!array.plotPath.empty()) {
      return frontEnds.arrayWithPlot(argc, argv, array);
    }
    const QCoreApplication app(argc, argv);
    return runArrayAnalyze(array, stdout, stderr);
  }
  if (analyzeRequested(parser)) {
    auto options = readAnalyzeOptions(parser, fromFile, arguments);
    if (const auto *message = std::get_if<std::string>(&options)) {
      return badOptions(QString::fromStdString(*message));
    }
    auto &analyze = std::get<AnalyzeOptions>(options);
    if (optionSet(parser, Option::PrintSettings)) {
      return printSettings(analysisSettingsUsed(analyze), stdout, stderr);
    }
    // A list of files is printed, never appended to the rows.
    const auto rows = analyze.listFiles ? RowsOutput{} : rowsOutput(parser, arguments);
    if (const auto *message = std::get_if<std::string>(&rows)) {
      return cannotOpenRows(*message);
    }
    const auto &output = std::get<RowsOutput>(rows);
    analyze.header = !output.holdsRows;
    if (!analyze.plotPath.empty()) {
      return closedRows(output, frontEnds.analyzeWithPlot(argc, argv, analyze, output.file));
    }
    const QCoreApplication app(argc, argv);
    return closedRows(output, runAnalyze(analyze, output.file, stderr));
  }
  return frontEnds.window(argc, argv, parser);
}

} // namespace bs
