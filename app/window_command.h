#pragma once

#include "app/settings_option.h"

#include <optional>
#include <span>
#include <string>
#include <variant>

class QApplication;
class QCommandLineParser;

namespace bs {

struct WindowOptions {
  // Capture from the simulated source at this bearing in place of the sound board.
  std::optional<double> simulateBearing;
  bool correlate = false;
  bool start = false;
  // Applied to the controls as the window opens, before --correlate and --start.
  std::optional<SettingsOption> settings;
};

// The options after parsing, --settings FILE read, or a one-line message that says which value
// is wrong or why the file cannot be read; read before the window's application is made.
// `arguments` is main's argv.
std::variant<WindowOptions, std::string> readWindowOptions(const QCommandLineParser &parser,
                                                           std::span<char *const> arguments);

// Opens the window on the sound board, or on the simulated source when the machine has no
// input device or --simulate asks for it, and runs until the window closes.
int runWindow(QApplication &app, const WindowOptions &options);

} // namespace bs
