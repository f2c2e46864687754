#pragma once

#include "analysis/bearing_history.h"
#include "audio/sndfile_wave_player.h"
#include "dsp/signal_processor.h"
#include "session/correlation_rows.h"
#include "session/settings.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace bs {

// A lock held for moments: taking it, a thread tries for a while before it sleeps. A waiting
// thread watches whether the lock is held before it tries to take it, and the lock has a
// cache line of its own: a try writes the line, and the holder, which works on what follows
// it, would lose the line to each try.
class alignas(64) SpinningLock {
public:
  void lock();
  void unlock() {
    held_.store(false, std::memory_order_relaxed);
    lock_.unlock();
  }

private:
  std::mutex lock_;
  std::atomic<bool> held_ = false;
};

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
  // errno of the first of its rows that could not be written; 0 when all were.
  int rowsError = 0;
  // What the operator should know of a file that was read: why it gave no rows.
  std::string notice;
};

// Microseconds of sound analyzed by all jobs so far, the current files' included.
using SoundClock = std::atomic<std::int64_t>;

// One file played through the correlator with stereo input as fast as it can be read, by as
// many jobs as work on it at once, writing one CSV row per correlation run.
//
// The blocks are cut as the stream analysis cuts the file played buffer by buffer
// (blockStride): each holds blockSize - 1 pairs from the start of a buffer on. The file is
// read in order, a block's stride at a time, by whichever job is free, straight into that
// job's buffer; each job correlates its blocks with transforms of its own, from the pairs as
// read. The rows are written in the order of the blocks, byte for byte what one job writes: a
// job done with a block far ahead of the one to be written next waits for it, so memory
// holds a block or two per job however long the file. Nothing else is done with the sound: no
// row needs its levels.
class FileAnalysis {
public:
  // The rows go to `rows`, led by the header when `withHeader`, and the runs also into
  // `history` when given. The sound read is added to `sound` as it goes; the analysis stops
  // early once `stopping` is set or a row cannot be written.
  FileAnalysis(const CorrelationSettings &settings, std::string path, std::FILE *rows,
               bool withHeader, SoundClock &sound, const std::atomic<bool> &stopping,
               BearingHistory *history);
  FileAnalysis(const FileAnalysis &) = delete;
  FileAnalysis &operator=(const FileAnalysis &) = delete;

  // Opens the file and writes the header; false when the file cannot be played, and
  // finish() then says why.
  bool start();
  // Correlates blocks of the file until none is left, and returns. Any number of jobs may
  // call it at once, each with a signal processor of its own.
  void work(SignalProcessor &dsp);
  // What the file gave, once every job has returned from work(); the rows are flushed.
  FileResult finish();

private:
  struct Block {
    std::int64_t index = 0;
    std::span<const std::int16_t> pairs;
    // Read by its place, not in order.
    bool byPosition = false;
  };
  // A run waiting for the rows of the blocks before it.
  struct Waiting {
    bool ready = false;
    bool byPosition = false;
    std::int64_t index = 0;
    CorrelationRun run;
  };

  // Reads the next block's stride into `stride`; false when the file holds no whole block
  // more, or the analysis stops.
  bool readBlock(std::vector<std::int16_t> &stride, Block &block);
  // Reads the next stride in order, with the reading's lock held.
  bool readInOrder(std::vector<std::int16_t> &stride, Block &block);
  // Turns from the strides read by their place to those read in order, from the first stride
  // not read by its place on, once no read by place is under way; the runs of strides read by
  // place after it are dropped. With the reading's lock held.
  void readOnInOrder();
  // Reads the rest of a file that is not correlated, so that its frames are counted and a
  // file cut short is told.
  void readThrough();
  void countSound(std::int64_t frames);
  // Hands the run of a block to the rows in their order, waiting while it is far ahead.
  void deliver(const Block &block, const CorrelationRun &run);
  bool stopped() const;

  const CorrelationSettings &settings_;
  const std::string path_;
  std::FILE *rows_;
  const bool withHeader_;
  SoundClock &sound_;
  const std::atomic<bool> &stopping_;
  std::int32_t rate_ = 0;
  bool correlating_ = false;
  std::int64_t strideFrames_ = 0;
  std::string notice_;
  std::atomic<bool> failed_ = false;

  // The reading, one job at a time.
  SpinningLock readLock_;
  SndfileWavePlayer player_;
  std::int64_t nextBlock_ = 0;
  std::int64_t framesRead_ = 0;
  std::int64_t soundCounted_ = 0;
  bool readDone_ = false;
  // A file whose stereo frames lie plainly in it (a 16-bit stereo wave file) has its whole
  // strides read by their place, each job reading its own at once with the others; the rest
  // is read in order from the first stride before which the reading by place ends: the file's
  // last whole stride, or the first that could not be read.
  bool byPosition_ = false;
  std::int64_t positionEnd_ = 0;
  int readsByPositionUnderWay_ = 0;
  // Why the reading could not go on in order, where the player cannot say.
  std::string readOnFault_;

  // The rows, in the order of the blocks.
  std::mutex rowsLock_;
  std::condition_variable written_;
  CorrelationRows correlationRows_;
  std::int64_t nextWritten_ = 0;
  // Runs of strides read by their place from this one on are not written: the strides are
  // read again in order.
  std::int64_t droppedFrom_ = std::numeric_limits<std::int64_t>::max();
  std::vector<Waiting> waiting_;
  int headerError_ = 0;
};

// The analysis of one file on one job (FileAnalysis): the rows go to `rows`, led by the
// header when `withHeader`, and the runs also into `history` when given.
FileResult analyzeFile(const CorrelationSettings &settings, const std::string &path,
                       SignalProcessor &dsp, std::FILE *rows, bool withHeader, SoundClock &sound,
                       const std::atomic<bool> &stopping, BearingHistory *history);

} // namespace bs
