#include "app/analyze_command.h"

#include "app/kept_plans.h"
#include "app/option_table.h"
#include "app/plot_option.h"
#include "batch/analysis_inputs.h"
#include "session/defaults.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <utility>

namespace bs {

namespace {

int exitStatus(BatchEnd end) {
  switch (end) {
  case BatchEnd::Done:
    return kExitAnalyzed;
  case BatchEnd::SomeUnreadable:
    return kExitUnreadableFile;
  case BatchEnd::CannotWrite:
    return kExitCannotWrite;
  }
  return kExitCannotWrite;
}

std::optional<std::string> readPlotPath(const CommandLine &parser, AnalyzeOptions &options) {
  std::string path;
  if (auto fault = readPlotName(parser, path)) {
    return fault;
  }
  if (options.listFiles) {
    return std::string("--plot draws an analysis, which --list-files does not make");
  }
  if (options.paths.size() + (options.pathList.empty() ? 0 : 1) != 1) {
    return std::string("--plot draws one file: give --analyze one file with it");
  }
  options.plotPath = path;
  return std::nullopt;
}

std::string plotTitle(const AnalyzeOptions &options, const std::string &path) {
  const TransducerSettings &transducers = options.transducers;
  return std::filesystem::path(path).filename().string() + ": weighting " +
         weightingName(options.weighting) + (options.subsample ? ", sub-sample delay" : "") +
         ", block " + std::to_string(options.blockSize) + " samples, separation " +
         settingText(transducers.separation) + " m, speed of sound " +
         settingText(transducers.speedOfSound) + " m/s, threshold " +
         std::to_string(options.threshold) + (transducers.reflect ? "" : ", not reflected");
}

int analyzeAndPlot(const AnalyzeOptions &options, std::vector<AnalysisInput> inputs, std::FILE *out,
                   std::FILE *err, const PlotWriter &plot) {
  if (inputs.size() != 1) {
    std::fprintf(err, "bearingscope: --plot draws one file, and %s holds %zu\n",
                 options.paths.empty() ? options.pathList.c_str() : options.paths.front().c_str(),
                 inputs.size());
    return kExitBadOptions;
  }
  if (!plotPathWritable(options.plotPath, err)) {
    return kExitCannotWrite;
  }
  const AnalysisInput input = inputs.front();
  const double duration = input.length.sampleRate > 0
                              ? static_cast<double>(input.length.frames) / input.length.sampleRate
                              : 0.0;
  // The whole file, however long, in at most as many slots as an hour of the window keeps.
  const double slotCount = BearingHistory::kKeptSeconds / BearingHistory::kSlotSeconds;
  BearingHistory history(std::numeric_limits<double>::infinity(),
                         std::max(BearingHistory::kSlotSeconds, duration / slotCount));
  const BatchOutcome outcome = analyzeBatch(options, std::move(inputs), out, err, &history);
  const int status = exitStatus(outcome.end);
  if (!outcome.anyFileRead || status == kExitCannotWrite) {
    return status;
  }
  const double shown =
      history.empty() ? duration : std::max(duration, history.entries().back().clockS);
  const int drawn = drawPlot(plot, options.plotPath, err, history,
                             HistoryPlot{plotTitle(options, input.path), shown});
  return drawn != kExitDone ? drawn : status;
}

} // namespace

bool analyzeRequested(const CommandLine &parser) {
  return anyOptionSet(parser, OptionMode::Analyze) || analysisOptionsSet(parser);
}

std::variant<AnalyzeOptions, std::string> readAnalyzeOptions(const CommandLine &parser,
                                                             const OperatorSettings &fromFile) {
  if (!optionSet(parser, Option::Analyze) && !optionSet(parser, Option::FilesFrom)) {
    return optionSet(parser, Option::ListFiles)
               ? "--list-files lists the files of --analyze FILE or --files-from LIST, and "
                 "neither is given"
               : "the analysis options need --analyze FILE, --files-from LIST or --headless";
  }
  AnalyzeOptions options;
  options.paths = optionBytesAndPositionals(parser, Option::Analyze);
  if (std::any_of(options.paths.begin(), options.paths.end(),
                  [](const std::string &path) { return path.empty(); })) {
    return std::string("--analyze needs a file name");
  }
  if (optionSet(parser, Option::FilesFrom)) {
    options.pathList = optionBytes(parser, Option::FilesFrom);
    if (options.pathList.empty()) {
      return std::string("--files-from needs a file name");
    }
  }
  if (auto fault = readOption(parser, Option::Jobs, parseJobs, options.jobs,
                              mustBe(Option::Jobs, jobsRange()))) {
    return *fault;
  }
  options.quiet = optionSet(parser, Option::Quiet);
  options.listFiles = optionSet(parser, Option::ListFiles);
  applySettings(fromFile, options);
  if (auto message = readAnalysisSettings(parser, options)) {
    return *message;
  }
  if (optionSet(parser, Option::Plot)) {
    if (auto message = readPlotPath(parser, options)) {
      return *message;
    }
  }
  return options;
}

int runAnalyze(const AnalyzeOptions &options, std::FILE *out, std::FILE *err,
               const PlotWriter &plot) {
  std::vector<std::string> named = options.paths;
  if (!options.pathList.empty()) {
    const auto listed = readPathList(options.pathList);
    if (const auto *fault = std::get_if<std::string>(&listed)) {
      std::fprintf(err, "bearingscope: cannot read the list %s: %s\n", options.pathList.c_str(),
                   fault->c_str());
      return kExitUnreadableFile;
    }
    const auto &paths = std::get<std::vector<std::string>>(listed);
    named.insert(named.end(), paths.begin(), paths.end());
  }
  std::vector<AnalysisInput> inputs = findAnalysisInputs(named);
  if (options.listFiles) {
    return exitStatus(listAnalysisInputs(inputs, out, err));
  }
  if (inputs.empty()) {
    std::fprintf(err, "bearingscope: the list %s names no file\n", options.pathList.c_str());
    return kExitUnreadableFile;
  }
  const KeptPlans plans;
  const int status = options.plotPath.empty()
                         ? exitStatus(analyzeBatch(options, std::move(inputs), out, err).end)
                         : analyzeAndPlot(options, std::move(inputs), out, err, plot);
  plans.keep();
  return status;
}

} // namespace bs
