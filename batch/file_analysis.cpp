#include "batch/file_analysis.h"

#include "analysis/correlation_csv.h"
#include "session/file_playback.h"
#include "session/stream_analysis.h"

#include <cerrno>
#include <utility>

namespace bs {

namespace {

// The player hands a file over in buffers of this many frames, which is how the stream
// analysis cuts its blocks.
constexpr std::int64_t kPlayedBufferFrames = SndfileWavePlayer::kDefaultBufferBytes / 4;
// Runs that may wait for the rows of the blocks before them: a job this far ahead of the one
// to be written next waits. Each is a few numbers, not a block.
constexpr std::size_t kRunsAhead = 64;
// A file that is not correlated is read through in pieces of this many frames.
constexpr std::size_t kPieceFrames = 65536;
// Tries at taking the reading before sleeping until it is free: another job holds it for one
// read, some microseconds, and a job put to sleep for it would wait far longer to be woken.
// Some twenty microseconds of pauses at most.
constexpr int kReadingTries = 1024;

// Lets the processor's other work go ahead for a moment, where it can be told so.
inline void pauseAMoment() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

} // namespace

void SpinningLock::lock() {
  for (int tries = 0; tries < kReadingTries; ++tries) {
    if (!held_.load(std::memory_order_relaxed) && lock_.try_lock()) {
      held_.store(true, std::memory_order_relaxed);
      return;
    }
    pauseAMoment();
  }
  lock_.lock();
  held_.store(true, std::memory_order_relaxed);
}

FileAnalysis::FileAnalysis(const CorrelationSettings &settings, std::string path, std::FILE *rows,
                           bool withHeader, SoundClock &sound, const std::atomic<bool> &stopping,
                           BearingHistory *history)
    : settings_(settings), path_(std::move(path)), rows_(rows), withHeader_(withHeader),
      sound_(sound), stopping_(stopping), correlationRows_(settings, rows), waiting_(kRunsAhead) {
  correlationRows_.keepIn(history);
}

bool FileAnalysis::start() {
  player_.setFileName(path_);
  if (!player_.start()) {
    return false;
  }
  rate_ = player_.sampleRate();
  correlationRows_.setRate(rate_);
  correlationRows_.setStartUtc(statedStartUtc(player_, path_));
  strideFrames_ = blockStride(settings_.blockSize, kPlayedBufferFrames);
  // One channel played into both would correlate perfectly at no delay: a bearing of 0 that
  // nothing measured.
  correlating_ = player_.mode() != ChannelMode::Mono;
  byPosition_ = correlating_ && player_.readsByPosition();
  positionEnd_ = byPosition_ ? player_.lengthFrames() / strideFrames_ : 0;
  if (!correlating_) {
    notice_ = path_ + " has one channel: no correlation, as a delay needs the two transducers "
                      "on two channels";
  }
  if (withHeader_ && std::fputs(kCorrelationCsvHeader, rows_) == EOF) {
    headerError_ = errno != 0 ? errno : EIO;
    failed_ = true;
  }
  return true;
}

void FileAnalysis::work(SignalProcessor &dsp) {
  if (!correlating_) {
    readThrough();
    return;
  }
  Correlator correlator(dsp, settings_.blockSize);
  const CorrelationInputs inputs = correlationRows_.correlationInputs();
  std::vector<std::int16_t> stride(2 * static_cast<std::size_t>(strideFrames_));
  Block block;
  while (readBlock(stride, block)) {
    deliver(block, correlator.run(inputs, block.pairs));
  }
}

bool FileAnalysis::stopped() const {
  return failed_.load(std::memory_order_relaxed) || stopping_.load(std::memory_order_relaxed);
}

bool FileAnalysis::readBlock(std::vector<std::int16_t> &stride, Block &block) {
  const auto pairs = static_cast<std::size_t>(settings_.blockSize - 1);
  std::unique_lock lock(readLock_);
  while (!readDone_ && !stopped()) {
    if (byPosition_ && nextBlock_ < positionEnd_) {
      const std::int64_t index = nextBlock_++;
      ++readsByPositionUnderWay_;
      lock.unlock();
      const std::size_t got = player_.readAt(index * strideFrames_, stride);
      lock.lock();
      --readsByPositionUnderWay_;
      if (got == stride.size() / 2) {
        countSound(static_cast<std::int64_t>(got));
        block = {index, std::span<const std::int16_t>(stride).first(2 * pairs), true};
        return true;
      }
      // Read in order from here on, where the player says why the stride ends early.
      positionEnd_ = std::min(positionEnd_, index);
    } else if (byPosition_ && readsByPositionUnderWay_ > 0) {
      // Another job's read by place may yet end the reading by place before its stride.
      lock.unlock();
      pauseAMoment();
      lock.lock();
    } else {
      if (byPosition_) {
        readOnInOrder();
      }
      return !readDone_ && readInOrder(stride, block);
    }
  }
  return false;
}

void FileAnalysis::readOnInOrder() {
  byPosition_ = false;
  nextBlock_ = positionEnd_;
  framesRead_ = positionEnd_ * strideFrames_;
  countSound(0);
  if (!player_.seek(framesRead_)) {
    readDone_ = true;
    readOnFault_ = "reading failed after " + std::to_string(framesRead_) + " frames";
  }
  const std::lock_guard rows(rowsLock_);
  droppedFrom_ = positionEnd_;
  for (Waiting &waiting : waiting_) {
    if (waiting.ready && waiting.byPosition && waiting.index >= droppedFrom_) {
      waiting.ready = false;
    }
  }
  written_.notify_all();
}

bool FileAnalysis::readInOrder(std::vector<std::int16_t> &stride, Block &block) {
  // The whole stride in one read: the block's pairs and the rest of the buffer that
  // completes it, which no block takes.
  const std::size_t got = player_.read(stride);
  countSound(static_cast<std::int64_t>(got));
  if (got < stride.size() / 2) {
    readDone_ = true;
  }
  const auto pairs = static_cast<std::size_t>(settings_.blockSize - 1);
  if (got < pairs) {
    return false;
  }
  block = {nextBlock_++, std::span<const std::int16_t>(stride).first(2 * pairs)};
  return true;
}

void FileAnalysis::readThrough() {
  const std::lock_guard lock(readLock_);
  std::vector<std::int16_t> piece;
  while (!readDone_ && !stopped()) {
    piece.resize(2 * kPieceFrames);
    const std::size_t got = player_.read(piece);
    countSound(static_cast<std::int64_t>(got));
    readDone_ = got < kPieceFrames;
  }
}

void FileAnalysis::countSound(std::int64_t frames) {
  framesRead_ += frames;
  const std::int64_t read = framesRead_ * 1'000'000 / rate_;
  sound_.fetch_add(read - soundCounted_, std::memory_order_relaxed);
  soundCounted_ = read;
}

void FileAnalysis::deliver(const Block &block, const CorrelationRun &run) {
  const std::int64_t index = block.index;
  std::unique_lock lock(rowsLock_);
  const auto slots = static_cast<std::int64_t>(waiting_.size());
  const auto dropped = [&] { return block.byPosition && index >= droppedFrom_; };
  written_.wait(lock, [&] { return index < nextWritten_ + slots || failed_ || dropped(); });
  if (failed_ || dropped()) {
    return;
  }
  Waiting &mine = waiting_[static_cast<std::size_t>(index % slots)];
  mine.byPosition = block.byPosition;
  mine.index = index;
  mine.run = run;
  // The lag plot is the job's own, and its next block overwrites it; no row needs it.
  mine.run.lagPlot = {};
  mine.ready = true;
  // Whoever hands over the run that the rows wait for writes it, and every one ready after it.
  // A block is timed as the stream analysis times it: the frames up to its last pair, of
  // which it holds blockSize - 1.
  const std::int64_t blockEndOffset = settings_.blockSize - 1;
  for (;;) {
    Waiting &next = waiting_[static_cast<std::size_t>(nextWritten_ % slots)];
    if (!next.ready) {
      break;
    }
    next.ready = false;
    correlationRows_.correlated(next.run, nextWritten_ * strideFrames_ + blockEndOffset);
    ++nextWritten_;
    if (correlationRows_.writeError() != 0) {
      failed_ = true;
      break;
    }
  }
  written_.notify_all();
}

FileResult FileAnalysis::finish() {
  FileResult result;
  result.readFault = player_.lastError().empty() ? readOnFault_ : player_.lastError();
  result.rate = rate_;
  result.notice = notice_;
  if (rate_ == 0) {
    return result;
  }
  // The rows still in the stream's buffer are written now, while the file they belong to is
  // known: a write that fails later could not be told apart from a shorter file.
  result.rowsError = headerError_ != 0 ? headerError_ : correlationRows_.writeError();
  if (result.rowsError == 0 && std::fflush(rows_) != 0) {
    result.rowsError = errno != 0 ? errno : EIO;
  }
  result.runs = correlationRows_.runs();
  result.detections = correlationRows_.detections();
  result.frames = framesRead_;
  return result;
}

FileResult analyzeFile(const CorrelationSettings &settings, const std::string &path,
                       SignalProcessor &dsp, std::FILE *rows, bool withHeader, SoundClock &sound,
                       const std::atomic<bool> &stopping, BearingHistory *history) {
  FileAnalysis file(settings, path, rows, withHeader, sound, stopping, history);
  if (file.start()) {
    file.work(dsp);
  }
  return file.finish();
}

} // namespace bs
