#include "app/analyze_command.h"

#include "app/analysis_inputs.h"
#include "app/correlation_rows.h"
#include "app/option_table.h"
#include "audio/sndfile_wave_player.h"
#include "session/file_playback.h"
#include "session/listening_session.h"

#include <QCommandLineParser>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

namespace bs {

namespace {

using Clock = std::chrono::steady_clock;

// What the analysis of one file gave.
struct FileResult {
  std::int64_t runs = 0;
  std::int64_t detections = 0;
  std::int64_t frames = 0;
  std::int32_t rate = 0;
  // Why the file could not be read, or read to its end; the rows before it are kept.
  std::string readFault;
  // Why its rows could not be kept for writing.
  std::string spoolFault;
  // What the operator should know of a file that was read: why it gave no rows.
  std::string notice;
};

// Microseconds of sound analyzed by all jobs so far, the current files' included.
using SoundClock = std::atomic<std::int64_t>;

FileResult analyzeFile(const AnalyzeOptions &options, const std::string &path,
                       FftwSignalProcessor &dsp, std::FILE *rows, bool withHeader,
                       SoundClock &sound, const std::atomic<bool> &stopping,
                       BearingHistory *history) {
  FileResult result;
  SndfileWavePlayer player;
  CorrelationRows correlationRows(options, rows);
  correlationRows.keepIn(history);
  StreamAnalysis analysis(dsp, correlationRows);
  FilePlayback playback(player, analysis);
  if (!playback.start(path)) {
    result.readFault = player.lastError();
    return result;
  }
  result.rate = player.sampleRate();
  correlationRows.setRate(result.rate);
  analysis.correlator().restartBlock(options.blockSize);
  // One channel played into both would correlate perfectly at no delay: a bearing of 0 that
  // nothing measured.
  const bool oneChannel = player.mode() == ChannelMode::Mono;
  if (oneChannel) {
    result.notice = path + " has one channel: no correlation, as a delay needs the two "
                           "transducers on two channels";
  }
  analysis.setCorrelating(!oneChannel);
  analysis.setMeterWeight(averagingCoefficient(defaults::kAveragingSeconds, result.rate));

  if (withHeader) {
    std::fputs(kCorrelationCsvHeader, rows);
  }
  std::int64_t counted = 0;
  while (!stopping.load(std::memory_order_relaxed) && playback.playNext()) {
    const std::int64_t played = playback.framesPlayed() * 1'000'000 / result.rate;
    sound.fetch_add(played - counted, std::memory_order_relaxed);
    counted = played;
  }
  result.readFault = player.lastError();
  result.runs = correlationRows.runs();
  result.detections = correlationRows.detections();
  result.frames = playback.framesPlayed();
  return result;
}

// One field of a CSV row: quoted when it holds a separator, a quote or a line break.
std::string csvField(const std::string &text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    return text;
  }
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  }
  return quoted + '"';
}

// The rows of a file kept in `spool`, each led by `prefix`.
bool copyRows(std::FILE *spool, std::FILE *out, const std::string &prefix) {
  std::rewind(spool);
  char *line = nullptr;
  std::size_t capacity = 0;
  ssize_t length = 0;
  while ((length = getline(&line, &capacity, spool)) > 0) {
    std::fputs(prefix.c_str(), out);
    std::fwrite(line, 1, static_cast<std::size_t>(length), out);
  }
  std::free(line);
  return !std::ferror(spool);
}

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string timeLeftText(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[48];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld h %02lld min", whole / 3600, whole / 60 % 60);
  } else if (whole >= 60) {
    std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld s", whole);
  }
  return text;
}

// Many files analyzed on several threads, their rows written in the order of the files.
// Each job keeps the rows of its file in a temporary file until every file before it is
// written; a job starts a file only a few files ahead of the writing, so memory and open
// files stay bounded per job however long the list.
class Batch {
public:
  // A history, when given, keeps the runs of a batch of one file.
  Batch(const AnalyzeOptions &options, std::vector<AnalysisInput> inputs, std::FILE *out,
        std::FILE *err, BearingHistory *history = nullptr)
      : options_(options), inputs_(std::move(inputs)), out_(out), err_(err), history_(history),
        slots_(inputs_.size()), manyFiles_(inputs_.size() > 1),
        showProgress_(!options.quiet && isatty(fileno(err)) != 0 && isatty(fileno(out)) == 0) {
    for (const AnalysisInput &input : inputs_) {
      totalSoundMicros_ += input.length.sampleRate > 0
                               ? input.length.frames * 1'000'000 / input.length.sampleRate
                               : 0;
    }
  }

  Batch(const Batch &) = delete;
  Batch &operator=(const Batch &) = delete;
  // The rows of files finished after a write failed ended the run.
  ~Batch() {
    for (Slot &slot : slots_) {
      if (slot.rows != nullptr && slot.rows != out_) {
        std::fclose(slot.rows);
      }
    }
  }

  int run() {
    const auto jobs = static_cast<std::size_t>(std::clamp<std::int64_t>(
        jobCount(), 1, static_cast<std::int64_t>(std::max<std::size_t>(inputs_.size(), 1))));
    lookahead_ = 4 * jobs;
    if (manyFiles_) {
      std::fprintf(out_, "file,%s", kCorrelationCsvHeader);
    }
    std::vector<std::thread> workers;
    for (std::size_t j = 0; j < jobs; ++j) {
      workers.emplace_back([this] { work(); });
    }
    writeInOrder();
    for (std::thread &worker : workers) {
      worker.join();
    }
    return finish(jobs);
  }

  // Whether a file could be opened and read, wholly or in part.
  bool anyFileRead() const { return lastRate_ > 0; }

private:
  struct Slot {
    std::FILE *rows = nullptr;
    FileResult result;
    bool done = false;
  };

  std::int64_t jobCount() const {
    if (options_.jobs > 0) {
      return options_.jobs;
    }
    return std::max(1u, std::thread::hardware_concurrency());
  }

  void work() {
    // Each job plans its transforms once, for all its files, by estimate: measuring them
    // would take longer than it saves on all but hours of sound.
    FftwSignalProcessor dsp(FftPlanning::Estimate);
    for (;;) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] {
        return stopping_ || next_ >= slots_.size() || next_ < written_ + lookahead_;
      });
      if (stopping_ || next_ >= slots_.size()) {
        return;
      }
      const std::size_t index = next_++;
      lock.unlock();
      Slot slot = analyzeSlot(index, dsp);
      lock.lock();
      slots_[index] = std::move(slot);
      slots_[index].done = true;
      changed_.notify_all();
    }
  }

  Slot analyzeSlot(std::size_t index, FftwSignalProcessor &dsp) {
    Slot slot;
    const AnalysisInput &input = inputs_[index];
    if (!input.fault.empty()) {
      slot.result.readFault = input.fault;
      return slot;
    }
    slot.rows = manyFiles_ ? std::tmpfile() : out_;
    if (slot.rows == nullptr) {
      slot.result.spoolFault =
          std::string("cannot make a temporary file for its rows: ") + std::strerror(errno);
      return slot;
    }
    slot.result = analyzeFile(options_, input.path, dsp, slot.rows, !manyFiles_, soundMicros_,
                              stopping_, manyFiles_ ? nullptr : history_);
    return slot;
  }

  void writeInOrder() {
    std::unique_lock lock(mutex_);
    while (written_ < slots_.size() && !stopping_) {
      if (!slots_[written_].done) {
        changed_.wait_for(lock, std::chrono::milliseconds(defaults::kProgressRedrawMs));
        lock.unlock();
        drawProgress();
        lock.lock();
        continue;
      }
      Slot slot = std::exchange(slots_[written_], Slot{});
      lock.unlock();
      const bool written = writeFile(inputs_[written_], slot);
      lock.lock();
      ++written_;
      if (!written) {
        stopping_ = true;
      }
      changed_.notify_all();
    }
  }

  // Writes a finished file's rows and names it when it could not be read; false when the
  // rows cannot be written, which ends the run.
  bool writeFile(const AnalysisInput &input, Slot &slot) {
    const FileResult &result = slot.result;
    bool kept = true;
    if (slot.rows != nullptr && slot.rows != out_) {
      kept = copyRows(slot.rows, out_, csvField(input.path) + ",");
      std::fclose(slot.rows);
    }
    ++filesDone_;
    if (!result.spoolFault.empty() || !kept) {
      writeFault_ = "cannot keep the rows of " + input.path + ": " +
                    (kept ? result.spoolFault : std::string("reading them back failed"));
      return false;
    }
    if (std::fflush(out_) != 0 || std::ferror(out_)) {
      writeFault_ = "cannot write the rows of " + input.path + ": " + std::strerror(errno);
      return false;
    }
    if (!result.notice.empty()) {
      clearProgress();
      std::fprintf(err_, "bearingscope: %s\n", result.notice.c_str());
    }
    if (!result.readFault.empty()) {
      ++skipped_;
      clearProgress();
      std::fprintf(err_, "bearingscope: cannot read %s: %s\n", input.path.c_str(),
                   result.readFault.c_str());
    }
    if (result.rate > 0) {
      soundSeconds_ += static_cast<double>(result.frames) / result.rate;
    }
    runs_ += result.runs;
    detections_ += result.detections;
    lastRate_ = result.rate > 0 ? result.rate : lastRate_;
    drawProgress();
    return true;
  }

  double elapsedSeconds() const {
    return std::chrono::duration<double>(Clock::now() - started_).count();
  }

  void drawProgress() {
    const auto now = Clock::now();
    if (!showProgress_ ||
        now - lastDrawn_ < std::chrono::milliseconds(defaults::kProgressRedrawMs)) {
      return;
    }
    lastDrawn_ = now;
    const double sound = static_cast<double>(soundMicros_.load(std::memory_order_relaxed)) / 1e6;
    const double elapsed = elapsedSeconds();
    const double speed = elapsed > 0 ? sound / elapsed : 0.0;
    std::string left;
    const double remaining = static_cast<double>(totalSoundMicros_) / 1e6 - sound;
    if (speed > 0 && remaining > 0) {
      left = ", " + timeLeftText(remaining / speed) + " left";
    }
    std::fprintf(err_,
                 "\rbearingscope: %zu of %zu files, %.2f h of sound, %.0f times real time%s\033[K",
                 filesDone_, inputs_.size(), sound / 3600, speed, left.c_str());
    std::fflush(err_);
    progressShown_ = true;
  }

  void clearProgress() {
    if (progressShown_) {
      std::fputs("\r\033[K", err_);
      progressShown_ = false;
    }
  }

  int finish(std::size_t jobs) {
    clearProgress();
    if (!writeFault_.empty()) {
      std::fprintf(err_, "bearingscope: %s\n", writeFault_.c_str());
      return kExitCannotWrite;
    }
    if (!options_.quiet) {
      printSummary(jobs);
    }
    return skipped_ > 0 ? kExitUnreadableFile : kExitAnalyzed;
  }

  void printSummary(std::size_t jobs) {
    const double seconds = elapsedSeconds();
    const double speed = seconds > 0 ? soundSeconds_ / seconds : 0.0;
    if (!manyFiles_) {
      if (skipped_ == 0) {
        std::fprintf(err_,
                     "bearingscope: %s: %lld correlation runs, %lld detections in %.3f s of "
                     "sound at %d samples/s; analyzed in %.3f s, %.0f times real time\n",
                     inputs_.front().path.c_str(), static_cast<long long>(runs_),
                     static_cast<long long>(detections_), soundSeconds_, lastRate_, seconds, speed);
      }
      return;
    }
    std::fprintf(err_,
                 "bearingscope: %zu files analyzed, %zu skipped: %lld correlation runs, %lld "
                 "detections in %.2f h of sound; analyzed in %.1f s on %zu jobs, %.0f times "
                 "real time\n",
                 inputs_.size() - skipped_, skipped_, static_cast<long long>(runs_),
                 static_cast<long long>(detections_), soundSeconds_ / 3600, seconds, jobs, speed);
  }

  const AnalyzeOptions &options_;
  const std::vector<AnalysisInput> inputs_;
  std::FILE *out_;
  std::FILE *err_;
  BearingHistory *history_;
  const Clock::time_point started_ = Clock::now();

  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_.
  std::vector<Slot> slots_;
  std::size_t next_ = 0;
  std::size_t written_ = 0;
  std::size_t lookahead_ = 1;

  std::atomic<bool> stopping_ = false;
  SoundClock soundMicros_ = 0;
  std::int64_t totalSoundMicros_ = 0;

  // The writing thread's own.
  const bool manyFiles_;
  // While the rows go to the terminal they show the progress themselves, and a line redrawn
  // in place among them would garble them.
  const bool showProgress_;
  bool progressShown_ = false;
  Clock::time_point lastDrawn_{};
  std::size_t filesDone_ = 0;
  std::size_t skipped_ = 0;
  std::int64_t runs_ = 0;
  std::int64_t detections_ = 0;
  std::int32_t lastRate_ = 0;
  double soundSeconds_ = 0.0;
  std::string writeFault_;
};

int listFiles(const std::vector<AnalysisInput> &inputs, std::FILE *out, std::FILE *err) {
  int status = kExitAnalyzed;
  for (const AnalysisInput &input : inputs) {
    const bool listable = input.path.find('\n') == std::string::npos;
    if (input.fault.empty() && listable) {
      std::fprintf(out, "%s\n", input.path.c_str());
      continue;
    }
    std::fprintf(err, "bearingscope: cannot list %s: %s\n", input.path.c_str(),
                 listable ? input.fault.c_str() : "its name holds a line break");
    status = kExitUnreadableFile;
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "bearingscope: cannot write the list: %s\n", std::strerror(errno));
    return kExitCannotWrite;
  }
  return status;
}

std::optional<std::string> readPlotPath(const QCommandLineParser &parser, AnalyzeOptions &options) {
  const std::string path = optionValue(parser, Option::Plot);
  const std::string suffix = lowerCase(std::filesystem::path(path).extension().string());
  if (path.empty() || (suffix != ".png" && suffix != ".svg")) {
    return "--plot writes a picture named .png or .svg, not " + quotedValue(parser, Option::Plot);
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

// Why a picture cannot be written at `path`, found before the analysis so that nothing is
// analyzed in vain; nothing when its folder takes new files.
std::optional<std::string> plotPathFault(const std::string &path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path folder =
      fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path();
  if (!fs::is_directory(folder, error)) {
    return "no folder " + folder.string();
  }
  if (fs::is_directory(path, error)) {
    return std::string("it is a folder");
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    return std::strerror(errno);
  }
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
  if (const auto fault = plotPathFault(options.plotPath)) {
    std::fprintf(err, "bearingscope: cannot write the picture %s: %s\n", options.plotPath.c_str(),
                 fault->c_str());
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
  Batch batch(options, std::move(inputs), out, err, &history);
  const int status = batch.run();
  if (!batch.anyFileRead() || status == kExitCannotWrite) {
    return status;
  }
  if (!plot) {
    std::fprintf(err, "bearingscope: this build draws no pictures\n");
    return kExitCannotWrite;
  }
  const double shown =
      history.empty() ? duration : std::max(duration, history.entries().back().clockS);
  if (const auto fault = plot(history, {plotTitle(options, input.path), shown}, options.plotPath)) {
    std::fprintf(err, "bearingscope: cannot write the picture %s: %s\n", options.plotPath.c_str(),
                 fault->c_str());
    return kExitCannotWrite;
  }
  return status;
}

} // namespace

bool analyzeRequested(const QCommandLineParser &parser) {
  return anyOptionSet(parser, OptionMode::Analyze) || analysisOptionsSet(parser);
}

std::variant<AnalyzeOptions, std::string> readAnalyzeOptions(const QCommandLineParser &parser,
                                                             const OperatorSettings &fromFile) {
  if (!optionSet(parser, Option::Analyze) && !optionSet(parser, Option::FilesFrom)) {
    return "the analysis options need --analyze FILE, --files-from LIST or --headless";
  }
  AnalyzeOptions options;
  for (const QString &path : optionValues(parser, Option::Analyze) + parser.positionalArguments()) {
    options.paths.push_back(path.toStdString());
  }
  options.pathList = optionValue(parser, Option::FilesFrom);
  if (std::any_of(options.paths.begin(), options.paths.end(),
                  [](const std::string &path) { return path.empty(); })) {
    return std::string("--analyze needs a file name");
  }
  if (auto fault = readOption(parser, Option::Jobs, parseJobs, options.jobs,
                              "--jobs must be a whole number from 1 to " +
                                  std::to_string(defaults::kMostJobs) + ", not ")) {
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
    return listFiles(inputs, out, err);
  }
  if (inputs.empty()) {
    std::fprintf(err, "bearingscope: the list %s names no file\n", options.pathList.c_str());
    return kExitUnreadableFile;
  }
  if (!options.plotPath.empty()) {
    return analyzeAndPlot(options, std::move(inputs), out, err, plot);
  }
  return Batch(options, std::move(inputs), out, err).run();
}

} // namespace bs
