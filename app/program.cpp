#include "app/program.h"

#include "app/held_messages.h"
#include "app/option_table.h"
#include "app/part_programs.h"
#include "app/print_settings.h"
#include "app/rows_output.h"
#include "app/settings_option.h"
#include "base/file_output.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <span>
#include <utility>
#include <variant>

namespace {

constexpr const char *kDescription =
    "BearingScope - sound board display with capture and cross correlation.\n"
    "Shows levels, spectra and band power of two transducers on the left and right\n"
    "inputs, measures the delay between them and draws the bearing to the source.\n"
    "With no command it opens the window.";

// --version, --help and --help-all print and end the program, as their first of these asks:
// --version before --help, --help before --help-all.
int printAsked(const bs::CommandLine &parser, const char *program) {
  if (parser.isSet("version")) {
    std::printf("bearingscope %s\n", BEARINGSCOPE_VERSION);
  } else {
    const bool withToolkit = !parser.isSet("help");
    const std::string help = parser.helpText(
        program, kDescription,
        withToolkit ? bs::toolkitOptions() : std::span<const bs::CommandLineOption>{});
    std::fputs(help.c_str(), stdout);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "bearingscope: cannot write the %s: %s\n",
                 parser.isSet("version") ? "version" : "help",
                 bs::streamReason(fileno(stdout), errno).c_str());
    return bs::kExitCannotWrite;
  }
  return bs::kExitDone;
}

// The rows' file of --output, or standard output without it.
std::variant<bs::RowsOutput, std::string> rowsOutput(const bs::CommandLine &parser) {
  if (!bs::optionSet(parser, bs::Option::Output)) {
    return bs::RowsOutput{};
  }
  const std::string path = bs::optionBytes(parser, bs::Option::Output);
  auto output = bs::openRowsOutput(path);
  if (auto *reason = std::get_if<std::string>(&output)) {
    return "cannot open " + path + " for the rows: " + *reason;
  }
  return output;
}

// The commands run in the operator's locale, as the window does: the system's messages in
// the operator's language. What they print for machines is written in the C locale's form
// whatever the locale.
void useOperatorsLocale() { std::setlocale(LC_ALL, ""); }

int cannotOpenRows(const std::string &message, std::FILE *err = stderr) {
  std::fprintf(err, "bearingscope: %s\n", message.c_str());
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

int badOptions(const std::string &message, std::FILE *err) {
  std::fprintf(err, "bearingscope: %s\nTry 'bearingscope --help'.\n", textOfBytes(message).c_str());
  return kExitBadOptions;
}

namespace {

// Runs the front end or, in a program built without it, becomes the part program that has it,
// which reads the options again and says again what `messages` holds: that is said here only
// when the command ends here. A rows' file opened here stays as opened (made when it was
// missing), and that program opens it again.
template <typename FrontEnd, typename... Arguments>
int runOrHandOver(FrontEnd *frontEnd, PartProgram program, char *argv[], HeldMessages &messages,
                  Arguments &&...arguments) {
  if (frontEnd != nullptr) {
    messages.say();
    return frontEnd(std::forward<Arguments>(arguments)...);
  }
  const int status = becomeProgram(program, argv, messages.stream());
  messages.say();
  return status;
}

// Whether the command may go to a part program this one is built without, whose checks say
// again what this one's say: --headless, and --analyze with --plot.
bool mayHandOver(const CommandLine &parser, const FrontEnds &frontEnds) {
  if (headlessRequested(parser)) {
    return frontEnds.headless == nullptr;
  }
  if (!analyzeRequested(parser) || !optionSet(parser, Option::Plot)) {
    return false;
  }
  return optionSet(parser, Option::Array) ? frontEnds.arrayWithPlot == nullptr
                                          : frontEnds.analyzeWithPlot == nullptr;
}

// The station's options over the array file's settings and those over the settings file's
// (`fromFile`), or a message that says which is wrong. The array file's warnings go to `err`.
std::variant<HeadlessOptions, std::string>
stationOptions(const CommandLine &parser, OperatorSettings fromFile, std::FILE *err) {
  std::optional<ArrayLayout> array;
  if (optionSet(parser, Option::Array)) {
    if (auto fault = pairOptionGiven(parser)) {
      return *fault;
    }
    const auto geometry = takeArrayFile(parser, fromFile, err);
    if (const auto *message = std::get_if<std::string>(&geometry)) {
      return *message;
    }
    array = fromFile.array;
  }
  auto options = readHeadlessOptions(parser, fromFile);
  if (auto *headless = std::get_if<HeadlessOptions>(&options)) {
    headless->array = array;
    if (!headless->recordFolder.empty()) {
      headless->recordFolder = optionBytes(parser, Option::Record);
    }
  }
  return options;
}

// --headless: the options are checked here; the station runs here or in the station's program.
// Until it runs, what is said goes to `messages`.
int runStation(char *argv[], const CommandLine &parser, const OperatorSettings &fromFile,
               const FrontEnds &frontEnds, HeldMessages &messages) {
  std::FILE *err = messages.stream();
  auto options = stationOptions(parser, fromFile, err);
  if (const auto *message = std::get_if<std::string>(&options)) {
    return badOptions(*message, err);
  }
  auto &headless = std::get<HeadlessOptions>(options);
  if (optionSet(parser, Option::PrintSettings)) {
    messages.say();
    return printSettings(stationSettingsUsed(headless), stdout, stderr);
  }
  const auto rows = rowsOutput(parser);
  if (const auto *message = std::get_if<std::string>(&rows)) {
    return cannotOpenRows(*message, err);
  }
  const auto &output = std::get<RowsOutput>(rows);
  headless.header = !output.holdsRows;
  useOperatorsLocale();
  return closedRows(output, runOrHandOver(frontEnds.headless, PartProgram::Station, argv, messages,
                                          headless, output.file, stderr));
}

// --analyze --array, its options checked; the analysis runs here or, with --plot, in the
// window's program. Until it runs, what is said goes to `messages`.
int runArrayCommand(int argc, char *argv[], const CommandLine &parser,
                    const OperatorSettings &fromFile, const FrontEnds &frontEnds,
                    HeldMessages &messages) {
  std::FILE *err = messages.stream();
  auto options = readArrayOptions(parser, fromFile, err);
  if (const auto *message = std::get_if<std::string>(&options)) {
    return badOptions(*message, err);
  }
  auto &array = std::get<ArrayOptions>(options);
  if (optionSet(parser, Option::PrintSettings)) {
    messages.say();
    return printSettings(array.used, stdout, stderr);
  }
  const auto rows = rowsOutput(parser);
  if (const auto *message = std::get_if<std::string>(&rows)) {
    return cannotOpenRows(*message, err);
  }
  const auto &output = std::get<RowsOutput>(rows);
  array.header = !output.holdsRows;
  if (!array.plotPath.empty()) {
    return closedRows(output, runOrHandOver(frontEnds.arrayWithPlot, PartProgram::Window, argv,
                                            messages, argc, argv, array, output.file));
  }
  messages.say();
  useOperatorsLocale();
  return closedRows(output, runArrayAnalyze(array, output.file, stderr));
}

// --analyze of a pair, as runArrayCommand.
int runAnalyzeCommand(int argc, char *argv[], const CommandLine &parser,
                      const OperatorSettings &fromFile, const FrontEnds &frontEnds,
                      HeldMessages &messages) {
  std::FILE *err = messages.stream();
  auto options = readAnalyzeOptions(parser, fromFile);
  if (const auto *message = std::get_if<std::string>(&options)) {
    return badOptions(*message, err);
  }
  auto &analyze = std::get<AnalyzeOptions>(options);
  if (optionSet(parser, Option::PrintSettings)) {
    messages.say();
    return printSettings(analysisSettingsUsed(analyze), stdout, stderr);
  }
  // A list of files is printed, never appended to the rows.
  const auto rows = analyze.listFiles ? RowsOutput{} : rowsOutput(parser);
  if (const auto *message = std::get_if<std::string>(&rows)) {
    return cannotOpenRows(*message, err);
  }
  const auto &output = std::get<RowsOutput>(rows);
  analyze.header = !output.holdsRows;
  if (!analyze.plotPath.empty()) {
    return closedRows(output, runOrHandOver(frontEnds.analyzeWithPlot, PartProgram::Window, argv,
                                            messages, argc, argv, analyze, output.file));
  }
  messages.say();
  useOperatorsLocale();
  return closedRows(output, runAnalyze(analyze, output.file, stderr));
}

} // namespace

int runProgram(int argc, char *argv[], const FrontEnds &frontEnds) {
  // Before anything opens a file that could take a closed stream's place.
  guardStandardStreams();
  const std::span<char *const> arguments(argv, static_cast<std::size_t>(argc));

  CommandLine parser;
  addOptions(parser);
  if (!parser.parse(arguments)) {
    return badOptions(parser.errorText());
  }
  if (optionSet(parser, Option::Help) || optionSet(parser, Option::Version)) {
    return printAsked(parser, argc > 0 ? argv[0] : "bearingscope");
  }
  // Paths after those of --analyze are more files to analyze; the one after --fix's is the
  // second station's rows.
  if (!parser.positionalBytes().empty() && !optionSet(parser, Option::Analyze) &&
      !optionSet(parser, Option::FilesFrom) && !optionSet(parser, Option::Fix)) {
    return badOptions("unexpected argument: " + textOfBytes(parser.positionalBytes().front()));
  }
  if (const auto conflict = optionConflict(parser)) {
    return badOptions(*conflict);
  }

  // What is said before a part program takes the command over is held: it says it again.
  HeldMessages messages(mayHandOver(parser, frontEnds));
  if (listDevicesRequested(parser)) {
    return runOrHandOver(frontEnds.listDevices, PartProgram::Station, argv, messages, stdout,
                         stderr);
  }
  if (anyOptionSet(parser, OptionMode::Fix)) {
    auto options = readFixOptions(parser);
    if (const auto *message = std::get_if<std::string>(&options)) {
      return badOptions(*message);
    }
    const auto &fix = std::get<FixOptions>(options);
    if (!fix.plotPath.empty()) {
      return runOrHandOver(frontEnds.fixWithPlot, PartProgram::Window, argv, messages, argc, argv,
                           fix);
    }
    return runFix(fix, stdout, stderr);
  }
  // A settings file that cannot be read stops the command before anything starts; options
  // given override what it gives. The window reads its own with its other options.
  OperatorSettings fromFile;
  if (headlessRequested(parser) || analyzeRequested(parser)) {
    auto settings = readSettingsOption(parser);
    if (const auto *message = std::get_if<std::string>(&settings)) {
      return badOptions(*message);
    }
    if (const auto &given = std::get<std::optional<SettingsOption>>(settings)) {
      warnSettingsProblems(*given, messages.stream());
      fromFile = given->read.settings;
    }
  }
  if (headlessRequested(parser)) {
    return runStation(argv, parser, fromFile, frontEnds, messages);
  }
  if (optionSet(parser, Option::Array) && analyzeRequested(parser)) {
    return runArrayCommand(argc, argv, parser, fromFile, frontEnds, messages);
  }
  if (analyzeRequested(parser)) {
    return runAnalyzeCommand(argc, argv, parser, fromFile, frontEnds, messages);
  }
  return runOrHandOver(frontEnds.window, PartProgram::Window, argv, messages, argc, argv, parser);
}

} // namespace bs
