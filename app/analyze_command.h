#pragma once

#include "analysis/bearing_history.h"
#include "app/analysis_options.h"
#include "app/command_line.h"
#include "batch/batch_analysis.h"
#include "session/settings_file.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace bs {

// Exit statuses of `bearingscope --analyze`.
inline constexpr int kExitAnalyzed = kExitDone;
inline constexpr int kExitUnreadableFile = 3;

// The settings of one analysis, with the window's starting values.
struct AnalyzeOptions : BatchSettings {
  // Files and folders, in the order given.
  std::vector<std::string> paths;
  // A file naming more of them, one a line, analyzed after `paths`.
  std::string pathList;
  // Print the files that would be analyzed instead of analyzing them.
  bool listFiles = false;
  // Where the bearing history of the one file analyzed is drawn (.png or .svg); empty for none.
  std::string plotPath;
};

// What a picture of a file's bearing history shows besides the runs.
struct HistoryPlot {
  // The file's name and the settings it was analyzed with.
  std::string title;
  // Seconds of sound in the file, which the time axis spans.
  double durationS = 0.0;
};

// Draws `history` into the picture file `path`; returns why it could not, or nothing.
using PlotWriter = std::function<std::optional<std::string>(
    const BearingHistory &history, const HistoryPlot &plot, const std::string &path)>;

// --analyze, the options that go with it, or any of the correlator's settings.
bool analyzeRequested(const CommandLine &parser);
// The options after parsing, or a one-line message that says which value is wrong. The
// correlator's settings come from `fromFile` where no option gives them. The paths are taken
// as their bytes were given, text or not.
std::variant<AnalyzeOptions, std::string> readAnalyzeOptions(const CommandLine &parser,
                                                             const OperatorSettings &fromFile = {});

// Finds the files named and analyzes them as a batch (batch/batch_analysis.h), or lists them.
// Returns an exit status: kExitUnreadableFile when a file could not be read, or the list.
// With a plot path, the one file's runs are also drawn by `plot` once it is read; more than
// one file is refused (kExitBadOptions), and a picture that cannot be written is
// kExitCannotWrite, named on `err`.
int runAnalyze(const AnalyzeOptions &options, std::FILE *out, std::FILE *err,
               const PlotWriter &plot = {});

} // namespace bs
