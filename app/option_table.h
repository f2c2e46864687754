#pragma once

#include "app/command_line.h"
#include "session/settings.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bs {

// Which command an option belongs to.
enum class OptionMode {
  // The window's own.
  Window,
  // The window's, and the listening station's with --headless.
  WindowOrHeadless,
  // --analyze FILE itself and how the files are taken.
  Analyze,
  // The correlator's settings, for --analyze and --headless alike.
  Correlation,
  // The listening station's: any of them asks for --headless.
  Headless,
  // A command of its own that needs no window.
  Command,
  // --fix and the stations it needs.
  Fix,
  // Read by the window, --analyze and --headless alike.
  Everywhere,
};

enum class Option {
  Help,
  Version,
  Settings,
  PrintSettings,
  Analyze,
  FilesFrom,
  Jobs,
  Quiet,
  ListFiles,
  Plot,
  Output,
  Array,
  Fix,
  Stations,
  BlockSize,
  Threshold,
  Weighting,
  Subsample,
  SpeedOfSound,
  Separation,
  NoReflect,
  Start,
  Correlate,
  Headless,
  ListDevices,
  Device,
  Rate,
  Record,
  LimitKb,
  Seconds,
  Afc,
  Simulate,
};

struct OptionRow {
  Option option;
  // The long name first; a one-letter name is spelled with one dash.
  std::vector<std::string> names;
  // Empty for a switch.
  std::string valueName;
  // Empty for help and version, which the command line describes itself.
  std::string description;
  std::string defaultValue;
  OptionMode mode;
};

// Every option of the program, in the order --help lists them.
std::span<const OptionRow> optionTable();

// "--name", for messages.
std::string spelled(Option option);
// What a refused value is told: "--name must be RANGE, not " and then the value as given.
std::string mustBe(Option option, const std::string &range);

// Fills the command line from the table.
void addOptions(CommandLine &parser);
// The options --help-all lists besides the table's: those the toolkit the window is made
// with takes.
std::span<const CommandLineOption> toolkitOptions();

bool optionSet(const CommandLine &parser, Option option);
std::string optionValue(const CommandLine &parser, Option option);
// The value in double quotes, for messages.
std::string quotedValue(const CommandLine &parser, Option option);

// When `option` is given, its value read by `parse` into `target`; a value `parse` refuses
// gives `fault` followed by the value as given, and "(out of range)" after a number too large
// or too small for any value. An option not given leaves `target` as it was (a settings
// file's value, or the default).
template <typename Parse, typename Target>
std::optional<std::string> readOption(const CommandLine &parser, Option option, Parse parse,
                                      Target &target, const std::string &fault) {
  if (!optionSet(parser, option)) {
    return std::nullopt;
  }
  const auto parsed = parse(optionValue(parser, option));
  if (!parsed) {
    return fault + quotedValue(parser, option) +
           (parsed.fault() == SettingFault::NumberOutOfRange ? " (out of range)" : "");
  }
  target = *parsed;
  return std::nullopt;
}
bool anyOptionSet(const CommandLine &parser, OptionMode mode);
// "--a, --b and --c": the options of `mode` but `leftOut`.
std::string spelledList(OptionMode mode, Option leftOut);

// Why the options given cannot run together, or nothing: an option given twice, or one that
// belongs to another command than the one asked for (--list-devices, --analyze, --headless or
// the window).
std::optional<std::string> optionConflict(const CommandLine &parser);

// The bytes given on the command line for `option`, as they were: a file or folder name need
// not be text in the locale's encoding. The last value when it is given more than once.
std::string optionBytes(const CommandLine &parser, Option option);
// Every value of `option` and then every positional argument, each as its bytes were given.
std::vector<std::string> optionBytesAndPositionals(const CommandLine &parser, Option option);

} // namespace bs
