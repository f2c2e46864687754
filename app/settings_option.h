#pragma once

#include "session/settings_file.h"

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <variant>

class QCommandLineParser;

namespace bs {

// A settings file given with --settings, and its name as the messages give it.
struct SettingsOption {
  std::string path;
  SettingsRead read;
};

// The file --settings names, nothing when the option is not given, or a one-line message when
// the file cannot be read at all. `arguments` is main's argv, for a name that is not text.
std::variant<std::optional<SettingsOption>, std::string>
readSettingsOption(const QCommandLineParser &parser, std::span<char *const> arguments);

// Names the lines of the file that were not applied on `err`, one message with a line each;
// nothing when all of it was.
void warnSettingsProblems(const SettingsOption &settings, std::FILE *err);

} // namespace bs
