#pragma once

#include "app/command_line.h"
#include "app/settings_option.h"
#include "batch/array_file_analysis.h"
#include "session/settings_file.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace bs {

// --analyze FILE --array A.ini and the options that go with it.
struct ArrayOptions {
  std::string path;
  ArrayAnalysisSettings analysis;
  // The settings the analysis runs with, as --print-settings shows them.
  OperatorSettings used;
  // Where the picture goes (.png or .svg); empty for none.
  std::string plotPath;
  bool quiet = false;
  // The rows are led by their header; not when they go after the rows of an earlier run.
  bool header = true;
};

// What a picture of an array's analysis shows besides the runs.
struct ArrayPlot {
  std::string title;
  double durationS = 0.0;
  // What the plan calls each place a bearing is drawn from.
  std::string placeName = "group";
};

// Draws the runs into the picture file `path`; why it could not, or nothing.
using ArrayPlotWriter = std::function<std::optional<std::string>(
    const ArrayGeometry &geometry, const std::vector<ArrayRun> &runs, const ArrayPlot &plot,
    const std::string &path)>;

// The settings file of --array and the array it gives.
struct ArrayFile {
  SettingsOption settings;
  ArrayGeometry geometry;
};

// The file of --array FILE, or why it cannot be used: it cannot be read, or holds no array or
// one that cannot work.
std::variant<ArrayFile, std::string> readArrayFile(const CommandLine &parser);
// The same, its problems named on `err` and its settings put into `fromFile`, over those
// of --settings.
std::variant<ArrayGeometry, std::string> takeArrayFile(const CommandLine &parser,
                                                       OperatorSettings &fromFile, std::FILE *err);
// Why an option of a pair's correlation was given beside --array, or nothing.
std::optional<std::string> pairOptionGiven(const CommandLine &parser);

// The options of an analysis with --array, or a one-line message that says what is wrong:
// the array file cannot be read, holds no array or one that cannot work, or an option does
// not apply to an array. `fromFile` holds what --settings gave, which the array file's
// settings and then the options override. Problems of the array file's lines are named on
// `err`.
std::variant<ArrayOptions, std::string> readArrayOptions(const CommandLine &parser,
                                                         OperatorSettings fromFile, std::FILE *err);

// Analyzes the file and writes its rows to `out`: an exit status, kExitBadOptions when the
// file has fewer channels than the array has transducers, 3 when it cannot be read (or not
// to its end), 1 when the rows or the picture cannot be written.
int runArrayAnalyze(const ArrayOptions &options, std::FILE *out, std::FILE *err,
                    const ArrayPlotWriter &plot = {});

} // namespace bs
