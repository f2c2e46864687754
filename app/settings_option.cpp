#include "app/settings_option.h"

#include "app/option_table.h"

namespace bs {

std::variant<std::optional<SettingsOption>, std::string>
readSettingsOption(const CommandLine &parser) {
  if (!optionSet(parser, Option::Settings)) {
    return std::optional<SettingsOption>();
  }
  const std::string path = optionBytes(parser, Option::Settings);
  if (path.empty()) {
    return std::string("--settings needs a file name");
  }
  auto loaded = loadSettingsFile(path);
  if (auto *fault = std::get_if<std::string>(&loaded)) {
    return std::move(*fault);
  }
  return std::optional<SettingsOption>(SettingsOption{path, std::get<SettingsRead>(loaded)});
}

void warnSettingsProblems(const SettingsOption &settings, std::FILE *err) {
  const std::string message = settingsProblemsMessage(settings.path, settings.read.problems);
  if (message.empty()) {
    return;
  }
  std::string indented = "bearingscope: warning: ";
  for (const char c : message) {
    indented += c;
    if (c == '\n') {
      indented += "  ";
    }
  }
  std::fprintf(err, "%s\n", indented.c_str());
}

} // namespace bs
