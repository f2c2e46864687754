#include "batch/batch_analysis.h"

#include "analysis/correlation_csv.h"
#include "base/count_text.h"
#include "base/file_output.h"
#include "base/number_text.h"
#include "batch/file_analysis.h"
#include "batch/progress_line.h"
#include "batch/row_spool.h"
#include "dsp/fftw_signal_processor.h"
#include "session/defaults.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <latch>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

namespace bs {

namespace {

std::string runsText(std::int64_t runs) {
  return countText(runs, "correlation run", "correlation runs");
}

std::string detectionsText(std::int64_t detections) {
  return countText(detections, "detection", "detections");
}

using Clock = std::chrono::steady_clock;

// In floating point: a stream's header may give the largest length there is.
double soundSecondsOf(const std::vector<AnalysisInput> &inputs) {
  double seconds = 0.0;
  for (const AnalysisInput &input : inputs) {
    if (input.length.sampleRate > 0) {
      seconds += static_cast<double>(input.length.frames) / input.length.sampleRate;
    }
  }
  return seconds;
}

// A file being analyzed holds its sound file and its spool open; one waiting to be written,
// its spool.
constexpr std::size_t kDescriptorsPerFile = 2;
// Descriptors left for what else is open: the standard streams, the libraries' own.
constexpr rlim_t kDescriptorsKept = 32;

// How many files may be started and not yet written at once within the limit of open files,
// whatever the number of jobs asked for: past it, a readable file would fail to open.
std::size_t filesInFlightAllowed() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<std::size_t>::max();
  }
  const rlim_t usable = limit.rlim_cur > kDescriptorsKept ? limit.rlim_cur - kDescriptorsKept : 0;
  return std::max<std::size_t>(1, static_cast<std::size_t>(usable) / kDescriptorsPerFile);
}

// Threads that start together: each new one waits until all are running, and all go on at
// once. A new thread starts on the processor of the thread that made it, behind it, until the
// system next spreads the threads over the processors, milliseconds later; a thread woken
// from waiting goes where a processor is free. So the jobs work side by side from the start.
class StartingLine {
public:
  explicit StartingLine(std::ptrdiff_t threads) : arrived_(threads) {}
  // In each new thread, first.
  void arrive() {
    arrived_.count_down();
    released_.wait();
  }
  // In the thread that made them, once it has made them all.
  void release() {
    arrived_.wait();
    released_.count_down();
  }

private:
  std::latch arrived_;
  std::latch released_{1};
};

// Many files analyzed on several threads, their rows written in the order of the files.
// Each job keeps the rows of its file in a temporary file until every file before it is
// written; a job starts a file only a few files ahead of the writing, so memory and open
// files stay bounded per job however long the list, and within the limit of open files.
class Batch {
public:
  // A history, when given, keeps the runs of a batch of one file.
  Batch(const BatchSettings &settings, std::vector<AnalysisInput> inputs, std::FILE *out,
        std::FILE *err, BearingHistory *history)
      : settings_(settings), inputs_(std::move(inputs)), out_(out), err_(err), history_(history),
        slots_(inputs_.size()), manyFiles_(inputs_.size() > 1),
        progress_(err, !settings.quiet && isatty(fileno(err)) != 0 && isatty(fileno(out)) == 0,
                  inputs_.size(), soundSecondsOf(inputs_)) {}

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

  BatchOutcome run() {
    const std::size_t inFlight = filesInFlightAllowed();
    const auto jobs = static_cast<std::size_t>(std::max<std::int64_t>(jobCount(), 1));
    // A job per file while there are files enough; fewer files share the jobs out, each
    // file's blocks among its own.
    const std::size_t fileJobs =
        std::min({jobs, std::max<std::size_t>(inputs_.size(), 1), inFlight});
    jobsPerFile_ = std::max<std::size_t>(jobs / fileJobs, 1);
    lookahead_ = std::min(4 * fileJobs, inFlight);
    if (manyFiles_ && settings_.header) {
      std::fprintf(out_, "file,%s", kCorrelationCsvHeader);
    }
    std::vector<std::thread> workers;
    StartingLine line(static_cast<std::ptrdiff_t>(fileJobs));
    for (std::size_t j = 0; j < fileJobs; ++j) {
      workers.emplace_back([this, &line] {
        line.arrive();
        work();
      });
    }
    line.release();
    writeInOrder();
    for (std::thread &worker : workers) {
      worker.join();
    }
    return {finish(fileJobs * jobsPerFile_), lastRate_ > 0};
  }

private:
  struct Slot {
    std::FILE *rows = nullptr;
    FileResult result;
    bool done = false;
  };

  std::int64_t jobCount() const {
    if (settings_.jobs > 0) {
      return settings_.jobs;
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
    slot.rows = manyFiles_ ? openRowSpool(slot.result.spoolFault) : out_;
    if (slot.rows == nullptr) {
      return slot;
    }
    FileAnalysis file(settings_, input.path, slot.rows, !manyFiles_ && settings_.header,
                      soundMicros_, stopping_, manyFiles_ ? nullptr : history_);
    if (file.start()) {
      // The jobs to spare join in, each with transforms of its own.
      std::vector<std::thread> helpers;
      StartingLine line(static_cast<std::ptrdiff_t>(jobsPerFile_ - 1));
      for (std::size_t h = 1; h < jobsPerFile_; ++h) {
        helpers.emplace_back([&file, &line] {
          line.arrive();
          FftwSignalProcessor own(FftPlanning::Estimate);
          file.work(own);
        });
      }
      line.release();
      file.work(dsp);
      for (std::thread &helper : helpers) {
        helper.join();
      }
    }
    slot.result = file.finish();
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
    const bool spooled = slot.rows != nullptr && slot.rows != out_;
    std::string spoolFault = result.spoolFault;
    if (spooled && result.rowsError != 0) {
      // A spool cut short by a full disk would pass for a file with fewer runs.
      spoolFault = systemReason(result.rowsError);
    } else if (spooled && !copyRows(slot.rows, out_, csvField(input.path) + ",")) {
      spoolFault = "reading them back failed";
    }
    if (spooled) {
      std::fclose(slot.rows);
    }
    ++filesDone_;
    if (!spoolFault.empty()) {
      writeFault_ = "cannot keep the rows of " + input.path + ": " + spoolFault;
      return false;
    }
    if (!spooled && result.rowsError != 0) {
      writeFault_ = "cannot write the rows of " + input.path + ": " +
                    streamReason(fileno(out_), result.rowsError);
      return false;
    }
    if (std::fflush(out_) != 0 || std::ferror(out_)) {
      writeFault_ =
          "cannot write the rows of " + input.path + ": " + streamReason(fileno(out_), errno);
      return false;
    }
    if (!result.notice.empty()) {
      progress_.clear();
      std::fprintf(err_, "bearingscope: %s\n", result.notice.c_str());
    }
    if (!result.readFault.empty()) {
      ++skipped_;
      progress_.clear();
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
    const double sound = static_cast<double>(soundMicros_.load(std::memory_order_relaxed)) / 1e6;
    progress_.draw(filesDone_, sound, elapsedSeconds());
  }

  BatchEnd finish(std::size_t jobs) {
    progress_.clear();
    if (!writeFault_.empty()) {
      std::fprintf(err_, "bearingscope: %s\n", writeFault_.c_str());
      return BatchEnd::CannotWrite;
    }
    if (!settings_.quiet) {
      printSummary(jobs);
    }
    return skipped_ > 0 ? BatchEnd::SomeUnreadable : BatchEnd::Done;
  }

  void printSummary(std::size_t jobs) {
    const double seconds = elapsedSeconds();
    const double speed = seconds > 0 ? soundSeconds_ / seconds : 0.0;
    if (!manyFiles_) {
      if (skipped_ == 0) {
        std::fprintf(err_,
                     "bearingscope: %s: %s, %s in %s s of sound at %d samples/s; analyzed in "
                     "%s s, %s times real time\n",
                     inputs_.front().path.c_str(), runsText(runs_).c_str(),
                     detectionsText(detections_).c_str(), fixedText(soundSeconds_, 3).c_str(),
                     lastRate_, fixedText(seconds, 3).c_str(), fixedText(speed, 0).c_str());
      }
      return;
    }
    std::fprintf(
        err_,
        "bearingscope: %s analyzed, %zu skipped: %s, %s in %s h of sound; analyzed in "
        "%s s on %s, %s times real time\n",
        countText(static_cast<std::int64_t>(inputs_.size() - skipped_), "file", "files").c_str(),
        skipped_, runsText(runs_).c_str(), detectionsText(detections_).c_str(),
        fixedText(soundSeconds_ / 3600, 2).c_str(), fixedText(seconds, 1).c_str(),
        countText(static_cast<std::int64_t>(jobs), "job", "jobs").c_str(),
        fixedText(speed, 0).c_str());
  }

  const BatchSettings &settings_;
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
  // Set before the jobs start.
  std::size_t jobsPerFile_ = 1;

  std::atomic<bool> stopping_ = false;
  SoundClock soundMicros_ = 0;

  // The writing thread's own.
  const bool manyFiles_;
  // While the rows go to the terminal they show the progress themselves, and a line redrawn
  // in place among them would garble them.
  ProgressLine progress_;
  std::size_t filesDone_ = 0;
  std::size_t skipped_ = 0;
  std::int64_t runs_ = 0;
  std::int64_t detections_ = 0;
  std::int32_t lastRate_ = 0;
  double soundSeconds_ = 0.0;
  std::string writeFault_;
};

} // namespace

BatchOutcome analyzeBatch(const BatchSettings &settings, std::vector<AnalysisInput> inputs,
                          std::FILE *out, std::FILE *err, BearingHistory *history) {
  return Batch(settings, std::move(inputs), out, err, history).run();
}

BatchEnd listAnalysisInputs(const std::vector<AnalysisInput> &inputs, std::FILE *out,
                            std::FILE *err) {
  BatchEnd end = BatchEnd::Done;
  for (const AnalysisInput &input : inputs) {
    const bool listable = input.path.find('\n') == std::string::npos;
    if (input.fault.empty() && listable) {
      std::fprintf(out, "%s\n", input.path.c_str());
      continue;
    }
    std::fprintf(err, "bearingscope: cannot list %s: %s\n", input.path.c_str(),
                 listable ? input.fault.c_str() : "its name holds a line break");
    end = BatchEnd::SomeUnreadable;
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "bearingscope: cannot write the list: %s\n",
                 streamReason(fileno(out), errno).c_str());
    return BatchEnd::CannotWrite;
  }
  return end;
}

} // namespace bs
