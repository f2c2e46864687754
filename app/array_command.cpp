#include "app/array_command.h"

#include "app/analysis_options.h"
#include "app/analyze_command.h"
#include "app/option_table.h"
#include "app/plot_option.h"
#include "app/settings_option.h"

#include "base/file_output.h"
#include "base/number_text.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace bs {

namespace {

std::string plotTitle(const ArrayOptions &options) {
  const ArrayAnalysisSettings &a = options.analysis;
  return std::filesystem::path(options.path).filename().string() + ": " +
         std::to_string(a.geometry.channelCount()) + " transducers" +
         (a.geometry.grouped ? " in " + std::to_string(a.geometry.groups.size()) + " groups" : "") +
         ", block " + std::to_string(a.blockSize) + " samples, speed of sound " +
         settingText(a.speedOfSound) + " m/s, threshold " + std::to_string(a.threshold);
}

} // namespace

std::variant<ArrayFile, std::string> readArrayFile(const CommandLine &parser) {
  const std::string arrayPath = optionBytes(parser, Option::Array);
  if (arrayPath.empty()) {
    return std::string("--array needs a settings file");
  }
  auto loaded = loadSettingsFile(arrayPath);
  if (auto *fault = std::get_if<std::string>(&loaded)) {
    return *fault;
  }
  ArrayFile file{{arrayPath, std::get<SettingsRead>(std::move(loaded))}, {}};
  const std::optional<ArrayLayout> &layout = file.settings.read.settings.array;
  if (!layout) {
    return arrayPath + " gives no array: an [array] section lists its transducers, "
                       "transducer = x, y a line each";
  }
  auto geometry = makeArrayGeometry(*layout);
  if (auto *fault = std::get_if<std::string>(&geometry)) {
    return "the array of " + arrayPath + " cannot work: " + *fault;
  }
  file.geometry = std::get<ArrayGeometry>(std::move(geometry));
  return file;
}

std::variant<ArrayGeometry, std::string> takeArrayFile(const CommandLine &parser,
                                                       OperatorSettings &fromFile, std::FILE *err) {
  auto file = readArrayFile(parser);
  if (auto *fault = std::get_if<std::string>(&file)) {
    return *fault;
  }
  ArrayFile &array = std::get<ArrayFile>(file);
  warnSettingsProblems(array.settings, err);
  takeKeysOf(array.settings.read.settings, fromFile);
  return std::move(array.geometry);
}

std::optional<std::string> pairOptionGiven(const CommandLine &parser) {
  for (const Option option : {Option::Separation, Option::NoReflect}) {
    if (optionSet(parser, option)) {
      return spelled(option) + " does not apply to an array: its transducers' places are in "
                               "the file of --array";
    }
  }
  for (const Option option : {Option::Weighting, Option::Subsample}) {
    if (optionSet(parser, option)) {
      return spelled(option) + " does not apply to an array, which always weighs with the "
                               "phase transform and refines between samples";
    }
  }
  return std::nullopt;
}

std::variant<ArrayOptions, std::string>
readArrayOptions(const CommandLine &parser, OperatorSettings fromFile, std::FILE *err) {
  if (auto fault = pairOptionGiven(parser)) {
    return *fault;
  }
  for (const Option option : {Option::FilesFrom, Option::ListFiles, Option::Jobs}) {
    if (optionSet(parser, option)) {
      return spelled(option) + " does not apply to --array, which analyzes one file";
    }
  }
  ArrayOptions options;
  const std::vector<std::string> paths = optionBytesAndPositionals(parser, Option::Analyze);
  if (!optionSet(parser, Option::Analyze) || paths.size() != 1 || paths.front().empty()) {
    return std::string("--array analyzes one file: give it as --analyze FILE");
  }
  options.path = paths.front();
  auto geometry = takeArrayFile(parser, fromFile, err);
  if (auto *fault = std::get_if<std::string>(&geometry)) {
    return *fault;
  }
  CorrelationSettings correlation;
  applySettings(fromFile, correlation);
  if (auto message = readAnalysisSettings(parser, correlation)) {
    return *message;
  }
  options.analysis = {std::get<ArrayGeometry>(std::move(geometry)),
                      correlation.transducers.speedOfSound, correlation.threshold,
                      correlation.blockSize};
  options.used.speedOfSound = correlation.transducers.speedOfSound;
  options.used.threshold = correlation.threshold;
  options.used.blockSize = correlation.blockSize;
  options.used.array = fromFile.array;
  options.quiet = optionSet(parser, Option::Quiet);
  if (optionSet(parser, Option::Plot)) {
    if (auto fault = readPlotName(parser, options.plotPath)) {
      return *fault;
    }
  }
  return options;
}

int runArrayAnalyze(const ArrayOptions &options, std::FILE *out, std::FILE *err,
                    const ArrayPlotWriter &plot) {
  const auto survey = surveySoundFile(options.path);
  if (const auto *fault = std::get_if<std::string>(&survey)) {
    std::fprintf(err, "bearingscope: cannot read %s: %s\n", options.path.c_str(), fault->c_str());
    return kExitUnreadableFile;
  }
  const SoundFileLength &length = std::get<SoundFileLength>(survey);
  if (const auto shortage = channelShortage(options.analysis.geometry, length.channels)) {
    std::fprintf(err, "bearingscope: %s: %s\n", options.path.c_str(), shortage->c_str());
    return kExitBadOptions;
  }
  if (!options.plotPath.empty() && !plotPathWritable(options.plotPath, err)) {
    return kExitCannotWrite;
  }
  const auto started = std::chrono::steady_clock::now();
  std::vector<ArrayRun> runs;
  const ArrayFileResult result =
      analyzeArrayFile(options.analysis, options.path, out, options.header,
                       options.plotPath.empty() ? nullptr : &runs);
  if (!result.writeFault.empty() || std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "bearingscope: cannot write the rows: %s\n",
                 result.writeFault.empty() ? streamReason(fileno(out), errno).c_str()
                                           : result.writeFault.c_str());
    return kExitCannotWrite;
  }
  int status = kExitAnalyzed;
  if (!result.readFault.empty()) {
    std::fprintf(err, "bearingscope: cannot read %s: %s\n", options.path.c_str(),
                 result.readFault.c_str());
    status = kExitUnreadableFile;
  }
  const double seconds = result.rate > 0 ? static_cast<double>(result.frames) / result.rate : 0.0;
  if (!options.quiet && status == kExitAnalyzed) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(err,
                 "bearingscope: %s: %lld blocks, %lld detections%s in %s s of sound at %d "
                 "samples/s; analyzed in %s s\n",
                 options.path.c_str(), static_cast<long long>(result.runs),
                 static_cast<long long>(result.detections),
                 options.analysis.geometry.grouped
                     ? (", " + std::to_string(result.fixes) + " fixes").c_str()
                     : "",
                 fixedText(seconds, 3).c_str(), result.rate, fixedText(elapsed, 3).c_str());
  }
  if (!options.plotPath.empty() && result.rate > 0) {
    const int drawn = drawPlot(plot, options.plotPath, err, options.analysis.geometry, runs,
                               ArrayPlot{plotTitle(options), seconds});
    if (drawn != kExitDone) {
      return drawn;
    }
  }
  return status;
}

} // namespace bs
