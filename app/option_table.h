#pragma once

#include <QString>
#include <QStringList>

#include <span>
#include <string>

class QCommandLineParser;

namespace bs {

// Which command an option belongs to.
enum class OptionMode {
  // The window's own.
  Window,
  // The window's, and the listening station's with --headless.
  WindowOrHeadless,
  // --analyze FILE itself.
  Analyze,
  // The correlator's settings, for --analyze and --headless alike.
  Correlation,
  // The listening station's: any of them asks for --headless.
  Headless,
  // A command of its own that needs no window.
  Command,
};

enum class Option {
  Help,
  Version,
  Analyze,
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
  QStringList names;
  // Empty for a switch.
  QString valueName;
  // Empty for the options Qt describes itself.
  QString description;
  QString defaultValue;
  OptionMode mode;
};

// Every option of the program, in the order --help lists them.
std::span<const OptionRow> optionTable();

// "--name", for messages.
std::string spelled(Option option);

// Fills the parser from the table; --help and --version are Qt's own.
void addOptions(QCommandLineParser &parser);

bool optionSet(const QCommandLineParser &parser, Option option);
std::string optionValue(const QCommandLineParser &parser, Option option);
// The value in double quotes, for messages.
std::string quotedValue(const QCommandLineParser &parser, Option option);
bool anyOptionSet(const QCommandLineParser &parser, OptionMode mode);
// "--a, --b and --c": the options of `mode` but `leftOut`.
std::string spelledList(OptionMode mode, Option leftOut);

// Whether a program argument asks for a command that runs without a display: it begins with
// the spelling of such a command's option or of a listening station's option, which are
// refused without --headless.
bool runsWithoutWindow(const char *argument);

} // namespace bs
