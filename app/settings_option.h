#pragma once

#include "app/command_line.h"
#include "session/settings_file.h"

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace bs {

// A settings file given with --settings, and its name as the messages give it.
struct SettingsOption {
  std::string path;
  SettingsRead read;
};

// The file --settings names, nothing when the option is not given, or a one-line message when
// the file cannot be read at all.
std::variant<std::optional<SettingsOption>, std::string>
readSettingsOption(const CommandLine &parser);

// Names the lines of the file that were not applied on `err`, one message with a line each;
// nothing when all of it was.
void warnSettingsProblems(const SettingsOption &settings, std::FILE *err);

} // namespace bs
