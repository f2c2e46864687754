#include "app/option_table.h"

#include "analysis/bands.h"
#include "session/defaults.h"
#include "session/settings.h"

#include <QCommandLineParser>
#include <QFile>

#include <algorithm>
#include <string_view>
#include <vector>

namespace bs {

namespace {

std::vector<OptionRow> makeTable() {
  using enum Option;
  const QString blockSizeHelp =
      QString::fromStdString("Correlation block in samples: " + blockSizeRange() + ".");
  const QString afcHelp = QStringLiteral("Subtract the background every %1 ms of sound: each "
                                         "half-octave band cut in proportion to its averaged "
                                         "power, the strongest by %2 dB.")
                              .arg(defaults::kBackgroundSubtractionMs)
                              .arg(-kLowestBandGainDb);
  return {
      {Help, {"help", "h", "help-all"}, {}, {}, {}, OptionMode::Command},
      {Version, {"version", "v"}, {}, {}, {}, OptionMode::Command},
      {Settings,
       {"settings"},
       "FILE",
       "Start from the settings in FILE (as File > Save settings as... writes them), for the "
       "window, --analyze and --headless; options given beside it override them.",
       {},
       OptionMode::Everywhere},
      {PrintSettings,
       {"print-settings"},
       {},
       "Print the settings the window, --analyze or --headless would run with (the file of "
       "--settings, then the options given) as a settings file, and quit.",
       {},
       OptionMode::Everywhere},
      {Option::Analyze,
       {"analyze"},
       "FILE",
       "Play FILE (any format libsndfile reads) through the correlator as fast as possible; "
       "print one CSV row per block on standard output. More files and folders may follow; "
       "a folder is searched for sound files, and the rows then begin with the file.",
       {},
       OptionMode::Analyze},
      {FilesFrom,
       {"files-from"},
       "LIST",
       "Analyze the files and folders named in LIST, one a line, after those of --analyze.",
       {},
       OptionMode::Analyze},
      {Jobs,
       {"jobs"},
       "N",
       "Analyze N files at once (default: one per core).",
       {},
       OptionMode::Analyze},
      {Quiet,
       {"quiet"},
       {},
       "Show no progress and no summary of the analysis, only errors.",
       {},
       OptionMode::Analyze},
      {ListFiles,
       {"list-files"},
       {},
       "With --analyze or --files-from: print the files the analysis would take, one a "
       "line, and quit.",
       {},
       OptionMode::Analyze},
      {Plot,
       {"plot"},
       "OUT",
       "Draw the bearing history of the one file analyzed into OUT, a .png or .svg picture, "
       "titled with the file and the settings. The rows still go to standard output or --output.",
       {},
       OptionMode::Analyze},
      {Output,
       {"output"},
       "FILE",
       "Append the rows to FILE instead of writing them to standard output; the header only "
       "when FILE is empty, so that runs add up in one file.",
       {},
       OptionMode::Correlation},
      {Array,
       {"array"},
       "FILE",
       "Listen with the array of transducers in FILE, a settings file with an [array] "
       "section (its other settings apply after those of --settings), one channel each: "
       "--analyze takes one file, --headless the board's channels; one CSV row per block of "
       "the azimuth all the way round, and with groups the fix where their bearings cross. "
       "The window shows it in View > Array.",
       {},
       OptionMode::Everywhere},
      {Fix,
       {"fix"},
       "A.CSV",
       "Cross the bearings of two stations into fixes: A.CSV and the file after it hold the "
       "stations' rows, paired by their utc times; one CSV row per pair of the fix and its "
       "2-sigma ellipse. --plot draws the plan.",
       {},
       OptionMode::Fix},
      {Stations,
       {"stations"},
       "FILE",
       "The places of the two stations of --fix and the compass directions they face, a line "
       "station = x, y, facing each.",
       {},
       OptionMode::Fix},
      {BlockSize,
       {"block-size"},
       "N",
       blockSizeHelp,
       QString::number(defaults::kBlockSize),
       OptionMode::Correlation},
      {Threshold,
       {"threshold"},
       "T",
       "Peak threshold of a detection, in thousandths of the correlation coefficient.",
       QString::number(defaults::kThreshold),
       OptionMode::Correlation},
      {Weighting,
       {"weighting"},
       "NAME",
       "Weighting of the cross spectrum: plain, or phat (phase transform) for reverberant "
       "rooms and coloured sound.",
       QString::fromStdString(weightingName(defaults::kWeighting)),
       OptionMode::Correlation},
      {Subsample,
       {"subsample"},
       {},
       "Refine the delay between whole samples.",
       {},
       OptionMode::Correlation},
      {SpeedOfSound,
       {"speed-of-sound"},
       "C",
       "Speed of sound in m/s.",
       QString::fromStdString(settingText(defaults::kSpeedOfSound)),
       OptionMode::Correlation},
      {Separation,
       {"separation"},
       "M",
       "Separation of the transducers in metres.",
       QString::fromStdString(settingText(defaults::kSeparation)),
       OptionMode::Correlation},
      {NoReflect,
       {"no-reflect"},
       {},
       "Do not reflect the bearing (\"Reflect\" unchecked).",
       {},
       OptionMode::Correlation},
      {Start, {"start"}, {}, "Start capture as the window opens.", {}, OptionMode::Window},
      {Correlate,
       {"correlate"},
       {},
       "Tick \"Run Cross Correlation\" as the window opens.",
       {},
       OptionMode::Window},
      {Option::Headless,
       {"headless"},
       {},
       "Listen without a window: capture, analyze and record until --seconds of sound, "
       "SIGINT or SIGTERM; print one CSV row per block on standard output.",
       {},
       OptionMode::Headless},
      {ListDevices,
       {"list-devices"},
       {},
       "List the input devices (* marks the default) and quit.",
       {},
       OptionMode::Command},
      {Device,
       {"device"},
       "NAME",
       "Capture from the input device NAME (or number) of --list-devices.",
       {},
       OptionMode::Headless},
      {Rate,
       {"rate"},
       "N",
       "Digitizing rate in samples per second.",
       QString::number(defaults::kRate),
       OptionMode::Headless},
      {Record,
       {"record"},
       "DIR",
       "Record the stream to wave files in DIR.",
       {},
       OptionMode::Headless},
      {LimitKb,
       {"limit-kb"},
       "N",
       "Start the next file when one reaches N kilobytes.",
       {},
       OptionMode::Headless},
      {Seconds, {"seconds"}, "S", "Stop after S seconds of sound.", {}, OptionMode::Headless},
      {Afc, {"afc"}, {}, afcHelp, {}, OptionMode::Headless},
      {Simulate,
       {"simulate"},
       "BEARING_DEG",
       "Capture from the simulated two-transducer source at BEARING_DEG degrees from broadside, "
       "positive toward the right transducer; with --array, from the compass azimuth "
       "BEARING_DEG of the array's centre, far beyond it.",
       {},
       OptionMode::WindowOrHeadless},
  };
}

const OptionRow &rowOf(Option option) {
  const auto table = optionTable();
  return *std::find_if(table.begin(), table.end(),
                       [option](const OptionRow &row) { return row.option == option; });
}

const QString &optionName(Option option) { return rowOf(option).names.first(); }

QString spelling(const QString &name) { return (name.size() == 1 ? "-" : "--") + name; }

} // namespace

std::span<const OptionRow> optionTable() {
  static const std::vector<OptionRow> table = makeTable();
  return table;
}

std::string spelled(Option option) { return spelling(optionName(option)).toStdString(); }

std::string mustBe(Option option, const std::string &range) {
  return spelled(option) + " must be " + range + ", not ";
}

void addOptions(QCommandLineParser &parser) {
  for (const OptionRow &row : optionTable()) {
    if (row.option == Option::Help) {
      parser.addHelpOption();
    } else if (row.option == Option::Version) {
      parser.addVersionOption();
    } else {
      parser.addOption({row.names, row.description, row.valueName, row.defaultValue});
    }
  }
}

bool optionSet(const QCommandLineParser &parser, Option option) {
  const QStringList &names = rowOf(option).names;
  return std::any_of(names.begin(), names.end(),
                     [&](const QString &name) { return parser.isSet(name); });
}

std::string optionValue(const QCommandLineParser &parser, Option option) {
  return parser.value(optionName(option)).toStdString();
}

QStringList optionValues(const QCommandLineParser &parser, Option option) {
  return parser.values(optionName(option));
}

std::string quotedValue(const QCommandLineParser &parser, Option option) {
  return '"' + optionValue(parser, option) + '"';
}

bool anyOptionSet(const QCommandLineParser &parser, OptionMode mode) {
  const auto table = optionTable();
  return std::any_of(table.begin(), table.end(), [&](const OptionRow &row) {
    return row.mode == mode && parser.isSet(row.names.first());
  });
}

std::string spelledList(OptionMode mode, Option leftOut) {
  QStringList spellings;
  for (const OptionRow &row : optionTable()) {
    if (row.mode == mode && row.option != leftOut) {
      spellings.append(spelling(row.names.first()));
    }
  }
  const QString last = spellings.takeLast();
  return (spellings.join(", ") + " and " + last).toStdString();
}

namespace {

// The command the options ask for, by the option that asks for it: --list-devices,
// --analyze or --files-from, then --headless or any of the station's options; the window
// otherwise.
enum class Command { ListDevices, Analyze, Fix, Headless, Window };

Command commandAsked(const QCommandLineParser &parser) {
  if (optionSet(parser, Option::ListDevices)) {
    return Command::ListDevices;
  }
  if (optionSet(parser, Option::Analyze) || optionSet(parser, Option::FilesFrom)) {
    return Command::Analyze;
  }
  if (anyOptionSet(parser, OptionMode::Fix)) {
    return Command::Fix;
  }
  if (anyOptionSet(parser, OptionMode::Headless)) {
    return Command::Headless;
  }
  return Command::Window;
}

// Options that the command leaves out; those it needs as well are told elsewhere.
bool foreignTo(Command command, const OptionRow &row) {
  const OptionMode mode = row.mode;
  switch (command) {
  case Command::ListDevices:
    return mode != OptionMode::Command;
  case Command::Analyze:
    return mode == OptionMode::Window || mode == OptionMode::WindowOrHeadless ||
           mode == OptionMode::Headless || mode == OptionMode::Fix;
  case Command::Fix:
    // Fixes are drawn as an analysis is.
    return mode != OptionMode::Fix && row.option != Option::Plot;
  case Command::Headless:
    return mode == OptionMode::Window || mode == OptionMode::Analyze || mode == OptionMode::Fix;
  case Command::Window:
    return false;
  }
  return false;
}

// The option that asked for the command, as the messages name it.
Option commandOption(const QCommandLineParser &parser, Command command) {
  if (command == Command::Analyze) {
    return optionSet(parser, Option::Analyze) ? Option::Analyze : Option::FilesFrom;
  }
  if (command == Command::Fix) {
    return Option::Fix;
  }
  return command == Command::ListDevices ? Option::ListDevices : Option::Headless;
}

} // namespace

std::optional<std::string> optionConflict(const QCommandLineParser &parser) {
  const QStringList found = parser.optionNames();
  for (const OptionRow &row : optionTable()) {
    const auto times = std::count_if(found.begin(), found.end(),
                                     [&](const QString &name) { return row.names.contains(name); });
    // --analyze takes one file or folder each time it is given.
    if (times > 1 && row.option != Option::Analyze) {
      return spelling(row.names.first()).toStdString() + " is given " + std::to_string(times) +
             " times; give it once";
    }
  }
  const Command command = commandAsked(parser);
  const Option asking = commandOption(parser, command);
  for (const OptionRow &row : optionTable()) {
    if (parser.isSet(row.names.first()) && row.option != asking && foreignTo(command, row)) {
      return spelling(row.names.first()).toStdString() + " cannot be combined with " +
             spelled(asking);
    }
  }
  return std::nullopt;
}

namespace {

// The raw values of `option` and the positional arguments, in the order given. The arguments
// are walked as the parser walks them, so that a value that looks like an option is taken as
// the value it is.
struct GivenBytes {
  std::vector<std::string_view> values;
  std::vector<std::string_view> positionals;
};

GivenBytes givenBytes(Option option, std::span<char *const> arguments) {
  GivenBytes given;
  const auto table = optionTable();
  bool optionsEnded = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (optionsEnded || !argument.starts_with("-") || argument == "-") {
      given.positionals.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (!argument.starts_with("--")) {
      continue;
    }
    const std::string_view body = argument.substr(2);
    const auto equals = body.find('=');
    const QString name = QString::fromLocal8Bit(body.substr(0, equals));
    const auto row = std::find_if(table.begin(), table.end(),
                                  [&](const OptionRow &r) { return r.names.contains(name); });
    if (row == table.end() || row->valueName.isEmpty()) {
      continue;
    }
    std::optional<std::string_view> value;
    if (equals != std::string_view::npos) {
      value = body.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    }
    if (row->option == option && value) {
      given.values.push_back(*value);
    }
  }
  return given;
}

// The bytes as given when they decode to what the parser read; otherwise the parser's value
// in the locale's encoding.
std::string asGiven(std::string_view given, const QString &parsed) {
  if (QString::fromLocal8Bit(given) == parsed) {
    return std::string(given);
  }
  return QFile::encodeName(parsed).toStdString();
}

} // namespace

std::string optionBytes(const QCommandLineParser &parser, Option option,
                        std::span<char *const> arguments) {
  const GivenBytes given = givenBytes(option, arguments);
  const QString parsed = parser.value(optionName(option));
  return given.values.empty() ? QFile::encodeName(parsed).toStdString()
                              : asGiven(given.values.back(), parsed);
}

std::vector<std::string> optionBytesAndPositionals(const QCommandLineParser &parser, Option option,
                                                   std::span<char *const> arguments) {
  const GivenBytes given = givenBytes(option, arguments);
  const QStringList values = parser.values(optionName(option));
  const QStringList positionals = parser.positionalArguments();
  std::vector<std::string> bytes;
  for (qsizetype i = 0; i < values.size(); ++i) {
    const auto at = static_cast<std::size_t>(i);
    bytes.push_back(at < given.values.size() ? asGiven(given.values[at], values[i])
                                             : QFile::encodeName(values[i]).toStdString());
  }
  for (qsizetype i = 0; i < positionals.size(); ++i) {
    const auto at = static_cast<std::size_t>(i);
    bytes.push_back(at < given.positionals.size()
                        ? asGiven(given.positionals[at], positionals[i])
                        : QFile::encodeName(positionals[i]).toStdString());
  }
  return bytes;
}

} // namespace bs
