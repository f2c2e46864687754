#include "app/option_table.h"

#include "analysis/bands.h"
#include "session/defaults.h"
#include "session/settings.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace bs {

namespace {

std::vector<OptionRow> makeTable() {
  using enum Option;
  const std::string blockSizeHelp = "Correlation block in samples: " + blockSizeRange() + ".";
  const std::string afcHelp = "Subtract the background every " +
                              std::to_string(defaults::kBackgroundSubtractionMs) +
                              " ms of sound: each half-octave band cut in proportion to its "
                              "averaged power, the strongest by " +
                              std::to_string(-kLowestBandGainDb) + " dB.";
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
       std::to_string(defaults::kBlockSize),
       OptionMode::Correlation},
      {Threshold,
       {"threshold"},
       "T",
       "Peak threshold of a detection, in thousandths of the correlation coefficient.",
       std::to_string(defaults::kThreshold),
       OptionMode::Correlation},
      {Weighting,
       {"weighting"},
       "NAME",
       "Weighting of the cross spectrum: plain, or phat (phase transform) for reverberant "
       "rooms and coloured sound.",
       weightingName(defaults::kWeighting),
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
       settingText(defaults::kSpeedOfSound),
       OptionMode::Correlation},
      {Separation,
       {"separation"},
       "M",
       "Separation of the transducers in metres.",
       settingText(defaults::kSeparation),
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
       std::to_string(defaults::kRate),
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

const std::string &optionName(Option option) { return rowOf(option).names.front(); }

std::string spelling(const std::string &name) { return (name.size() == 1 ? "-" : "--") + name; }

bool named(const OptionRow &row, const std::string &name) {
  return std::find(row.names.begin(), row.names.end(), name) != row.names.end();
}

} // namespace

std::span<const OptionRow> optionTable() {
  static const std::vector<OptionRow> table = makeTable();
  return table;
}

std::string spelled(Option option) { return spelling(optionName(option)); }

std::string mustBe(Option option, const std::string &range) {
  return spelled(option) + " must be " + range + ", not ";
}

void addOptions(CommandLine &parser) {
  for (const OptionRow &row : optionTable()) {
    if (row.option == Option::Help) {
      parser.addOption({{"h", "help"}, {}, "Displays help on commandline options.", {}});
      parser.addOption({{"help-all"}, {}, "Displays help including Qt specific options.", {}});
    } else if (row.option == Option::Version) {
      parser.addOption({{"v", "version"}, {}, "Displays version information.", {}});
    } else {
      parser.addOption({row.names, row.valueName, row.description, row.defaultValue});
    }
  }
}

std::span<const CommandLineOption> toolkitOptions() {
  static const std::vector<CommandLineOption> options{
      {{"qmljsdebugger"},
       "value",
       "Activates the QML/JS debugger with a specified port. The value must be of format "
       "port:1234[,block]. \"block\" makes the application wait for a connection.",
       {}}};
  return options;
}

bool optionSet(const CommandLine &parser, Option option) {
  const auto &names = rowOf(option).names;
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string &name) { return parser.isSet(name); });
}

std::string optionValue(const CommandLine &parser, Option option) {
  return parser.value(optionName(option));
}

std::string quotedValue(const CommandLine &parser, Option option) {
  return '"' + optionValue(parser, option) + '"';
}

bool anyOptionSet(const CommandLine &parser, OptionMode mode) {
  const auto table = optionTable();
  return std::any_of(table.begin(), table.end(), [&](const OptionRow &row) {
    return row.mode == mode && parser.isSet(row.names.front());
  });
}

std::string spelledList(OptionMode mode, Option leftOut) {
  std::vector<std::string> spellings;
  for (const OptionRow &row : optionTable()) {
    if (row.mode == mode && row.option != leftOut) {
      spellings.push_back(spelling(row.names.front()));
    }
  }
  std::string list;
  for (std::size_t i = 0; i + 1 < spellings.size(); ++i) {
    list += (i == 0 ? "" : ", ") + spellings[i];
  }
  return list + " and " + spellings.back();
}

namespace {

// The command the options ask for, by the option that asks for it: --list-devices,
// --analyze or --files-from, then --headless or any of the station's options; the window
// otherwise.
enum class Command { ListDevices, Analyze, Fix, Headless, Window };

Command commandAsked(const CommandLine &parser) {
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
Option commandOption(const CommandLine &parser, Command command) {
  if (command == Command::Analyze) {
    return optionSet(parser, Option::Analyze) ? Option::Analyze : Option::FilesFrom;
  }
  if (command == Command::Fix) {
    return Option::Fix;
  }
  return command == Command::ListDevices ? Option::ListDevices : Option::Headless;
}

} // namespace

std::optional<std::string> optionConflict(const CommandLine &parser) {
  const auto &found = parser.namesFound();
  for (const OptionRow &row : optionTable()) {
    const auto times = std::count_if(found.begin(), found.end(),
                                     [&](const std::string &name) { return named(row, name); });
    // --analyze takes one file or folder each time it is given.
    if (times > 1 && row.option != Option::Analyze) {
      return spelling(row.names.front()) + " is given " + std::to_string(times) +
             " times; give it once";
    }
  }
  const Command command = commandAsked(parser);
  const Option asking = commandOption(parser, command);
  for (const OptionRow &row : optionTable()) {
    if (parser.isSet(row.names.front()) && row.option != asking && foreignTo(command, row)) {
      return spelling(row.names.front()) + " cannot be combined with " + spelled(asking);
    }
  }
  return std::nullopt;
}

std::string optionBytes(const CommandLine &parser, Option option) {
  const auto values = parser.valueBytes(optionName(option));
  return values.empty() ? std::string() : values.back();
}

std::vector<std::string> optionBytesAndPositionals(const CommandLine &parser, Option option) {
  std::vector<std::string> bytes = parser.valueBytes(optionName(option));
  const auto &positionals = parser.positionalBytes();
  bytes.insert(bytes.end(), positionals.begin(), positionals.end());
  return bytes;
}

} // namespace bs
