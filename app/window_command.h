#pragma once

#include "app/array_command.h"
#include "app/command_line.h"
#include "app/settings_option.h"

#include <optional>
#include <span>
#include <string>
#include <variant>

class QApplication;
namespace bs {

struct WindowOptions {
  // Capture from the simulated source at this bearing in place of the sound board.
  std::optional<double> simulateBearing;
  bool correlate = false;
  bool start = false;
  // Applied to the controls as the window opens, before --correlate and --start.
  std::optional<SettingsOption> settings;
  // The file of --array, applied after --settings: its array and its other settings.
  std::optional<ArrayFile> array;
};

// Why the window cannot open as asked: a one-line message that says which value is wrong or
// why the settings file cannot be read.
struct WindowOptionsFault {
  std::string message;
  // The file of --settings could not be read: the operator may have started the window from
  // a desktop, where nobody reads standard error.
  bool settingsFile = false;
};

// The options after parsing and --settings FILE read, before the window's application is
// made.
std::variant<WindowOptions, WindowOptionsFault> readWindowOptions(const CommandLine &parser);

// Says in a message box what the standard error says of a settings file that cannot be read.
void showSettingsFault(const WindowOptionsFault &fault);

// Opens the window on the sound board, or on the simulated source when the machine has no
// input device or --simulate asks for it, and runs until the window closes.
int runWindow(QApplication &app, const WindowOptions &options);

} // namespace bs
