#pragma once

#include "app/analysis_options.h"
#include "app/command_line.h"

#include <cstdio>
#include <optional>
#include <span>
#include <string>

namespace bs {

// --plot as --analyze, --analyze --array and --fix take it.

// The picture --plot names, taken as its bytes were given, put into `path`; or why it names
// none: a picture is named .png or .svg, in any case.
std::optional<std::string> readPlotName(const CommandLine &parser, std::string &path);

// Whether a picture can be written at `path`, found before the analysis so that nothing is
// analyzed in vain; when it cannot, why is said on `err`.
bool plotPathWritable(const std::string &path, std::FILE *err);

// Says on `err` why the picture at `path` could not be drawn: kExitCannotWrite.
int pictureNotWritten(const std::string &path, const std::string &why, std::FILE *err);

// Draws the picture at `path` with `writer`, a PlotWriter or an ArrayPlotWriter, which takes
// `args` before the path: kExitDone, or kExitCannotWrite with why on `err`, as when the
// build draws no pictures and there is no writer.
template <typename Writer, typename... Args>
int drawPlot(const Writer &writer, const std::string &path, std::FILE *err, const Args &...args) {
  if (!writer) {
    std::fprintf(err, "bearingscope: this build draws no pictures\n");
    return kExitCannotWrite;
  }
  if (const auto fault = writer(args..., path)) {
    return pictureNotWritten(path, *fault, err);
  }
  return kExitDone;
}

} // namespace bs
