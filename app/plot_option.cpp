/*
 * Vets the --plot option in two steps: first the suffix of the name, then the folder it lies in. A
 * path that fails the second step gets the same message and exit status as a picture that could
 * not be drawn.
 */
#include "app/plot_option.h"

#include "app/option_table.h"
#include "base/file_output.h"
#include "base/letter_case.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace bs {

namespace {

std::optional<std::string> plotPathFault(const std::string &path) {
  namespace fs = std::filesystem;
  // With an error code these checks do not throw, and a path that cannot be examined counts as no
  // folder.
  std::error_code error;
  // A bare bearing.svg has no parent, so the current folder is checked.
  const fs::path folder =
      fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path();
  if (!fs::is_directory(folder, error)) {
    return "no folder " + folder.string();
  }
  if (fs::is_directory(path, error)) {
    return std::string("it is a folder");
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    return systemReason(errno);
  }
  return std::nullopt;
}

} // namespace

std::optional<std::string> readPlotName(const CommandLine &parser, std::string &path) {
  const std::string named = optionBytes(parser, Option::Plot);
  // Only the last suffix counts: Map.PNG passes, map.png.txt does not, and .png alone has no
  // suffix.
  const std::string suffix = lowerCase(std::filesystem::path(named).extension().string());
  if (named.empty() || (suffix != ".png" && suffix != ".svg")) {
    return "--plot writes a picture named .png or .svg, not " + quotedValue(parser, Option::Plot);
  }
  path = named;
  return std::nullopt;
}

bool plotPathWritable(const std::string &path, std::FILE *err) {
  if (const auto fault = plotPathFault(path)) {
    pictureNotWritten(path, *fault, err);
    return false;
  }
  return true;
}

int pictureNotWritten(const std::string &path, const std::string &why, std::FILE *err) {
  std::fprintf(err, "bearingscope: cannot write the picture %s: %s\n", path.c_str(), why.c_str());
  return kExitCannotWrite;
}

} // namespace bs
