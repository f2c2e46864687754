// Many files analyzed at once: the rows come out in the order of the files, each file's
// together and as its own analysis gives them, whatever the number of jobs; one file's blocks
// shared among the jobs give the rows of one job; a file that cannot be read is named and the
// others go on. ThreadSanitizer runs this over the jobs.
#include "analysis/correlation_csv.h"
#include "audio/sndfile_wave_player.h"
#include "batch/batch_analysis.h"
#include "batch/file_analysis.h"
#include "dsp/fftw_signal_processor.h"
#include "session/correlation_rows.h"
#include "session/file_playback.h"
#include "session/stream_analysis.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace bs {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 8000;

// Stereo noise with the right channel `lag` frames behind the left.
void writeNoise(const fs::path &path, int frames, int lag, std::uint32_t seed) {
  SF_INFO info{};
  info.channels = 2;
  info.samplerate = kRate;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << path;
  std::vector<short> left(static_cast<std::size_t>(frames + lag));
  for (short &sample : left) {
    seed = seed * 1103515245u + 12345u;
    sample = static_cast<short>(static_cast<int>((seed >> 16) % 16001u) - 8000);
  }
  std::vector<short> interleaved;
  for (int f = 0; f < frames; ++f) {
    interleaved.push_back(left[static_cast<std::size_t>(f + lag)]);
    interleaved.push_back(left[static_cast<std::size_t>(f)]);
  }
  sf_writef_short(file, interleaved.data(), frames);
  sf_close(file);
}

struct Analysis {
  BatchEnd end = BatchEnd::CannotWrite;
  std::string rows;
  std::string messages;
};

std::string readAll(std::FILE *file) {
  std::rewind(file);
  std::string text;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    text.append(chunk, got);
  }
  std::fclose(file);
  return text;
}

Analysis analyze(const std::vector<std::string> &paths, int jobs, std::int32_t blockSize = 256,
                 bool quiet = false) {
  BatchSettings settings;
  settings.jobs = jobs;
  settings.blockSize = blockSize;
  settings.quiet = quiet;
  std::FILE *rows = std::tmpfile();
  std::FILE *messages = std::tmpfile();
  Analysis run;
  run.end = analyzeBatch(settings, findAnalysisInputs(paths), rows, messages).end;
  run.rows = readAll(rows);
  run.messages = readAll(messages);
  return run;
}

class BatchAnalysis : public ::testing::Test {
protected:
  // A folder of each test's own: the tests run as processes at once, and a name made of the
  // seed and an address can be the same in two of them.
  test::TempDir dir_;
  const fs::path folder_ = dir_.path();

  // Files of different lengths, so that the jobs finish them out of order.
  std::vector<std::string> makeFiles(int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      const fs::path path = folder_ / fs::path(std::to_string(100 + i)).replace_extension("wav");
      writeNoise(path, kRate / 4 + (count - i) % 5 * kRate / 3, i % 7,
                 static_cast<std::uint32_t>(i + 1));
      paths.push_back(path.string());
    }
    return paths;
  }
};

TEST_F(BatchAnalysis, RowsFollowTheFilesInOrderWhateverTheJobs) {
  const auto paths = makeFiles(24);
  const Analysis oneJob = analyze(paths, 1);
  ASSERT_EQ(oneJob.end, BatchEnd::Done) << oneJob.messages;

  std::string expected =
      "file,time_s,delay_ms,peak,detected,bearing_deg,delay_sd_ms,bearing_sd_deg,utc\n";
  for (const std::string &path : paths) {
    const Analysis alone = analyze({path}, 1);
    ASSERT_EQ(alone.end, BatchEnd::Done) << alone.messages;
    std::size_t line = alone.rows.find('\n') + 1;
    for (std::size_t end; (end = alone.rows.find('\n', line)) != std::string::npos;
         line = end + 1) {
      expected += path + "," + alone.rows.substr(line, end + 1 - line);
    }
  }
  EXPECT_EQ(oneJob.rows, expected);
  for (const int jobs : {2, 3, 8}) {
    const Analysis many = analyze(paths, jobs);
    EXPECT_EQ(many.end, BatchEnd::Done) << many.messages;
    EXPECT_EQ(many.rows, expected) << jobs << " jobs";
  }
}

// Fewer files than jobs share the jobs out, each file's blocks among a team of jobs; where the
// limit of open files holds only a few files at once, each team takes file after file. The
// rows are those of one job either way.
TEST_F(BatchAnalysis, TeamsOfJobsOnFewerFilesWriteWhatOneJobWrites) {
  const auto paths = makeFiles(10);
  const std::vector<std::string> three(paths.begin(), paths.begin() + 3);
  for (const auto &files : {three, paths}) {
    const Analysis oneJob = analyze(files, 1);
    ASSERT_EQ(oneJob.end, BatchEnd::Done) << oneJob.messages;
    for (const int jobs : {8, 15}) {
      const Analysis many = analyze(files, jobs);
      EXPECT_EQ(many.end, BatchEnd::Done) << many.messages;
      EXPECT_EQ(many.rows, oneJob.rows) << files.size() << " files on " << jobs << " jobs";
    }
  }
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit wide = limit;
  // The standard streams, the test's own files and some the batch keeps for the libraries,
  // and room for four files in flight.
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 40);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  const Analysis limited = analyze(paths, 15);
  ::setrlimit(RLIMIT_NOFILE, &wide);
  EXPECT_EQ(limited.end, BatchEnd::Done) << limited.messages;
  EXPECT_EQ(limited.rows, analyze(paths, 1).rows);
}

// One file's blocks shared among several jobs give the rows, the messages and the end of one
// job, byte for byte: files that are no whole number of blocks long or shorter than one, of
// one channel, of three, and one cut short before the frames its header promises.
TEST_F(BatchAnalysis, OneFileOnManyJobsWritesWhatOneJobWrites) {
  const fs::path noise = folder_ / "noise.wav";
  writeNoise(noise, kRate * 3 + 777, 5, 11);
  const fs::path shortOne = folder_ / "short.wav";
  writeNoise(shortOne, 300, 2, 12);
  const fs::path cutShort = folder_ / "cut.wav";
  writeNoise(cutShort, kRate * 2, 3, 13);
  fs::resize_file(cutShort, fs::file_size(cutShort) - 4 * 5000 - 2);
  const fs::path mono = folder_ / "mono.wav";
  const fs::path three = folder_ / "three.wav";
  for (const auto &[path, channels] : {std::pair{mono, 1}, std::pair{three, 3}}) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = kRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> frames(static_cast<std::size_t>(kRate * 2 * channels));
    for (std::size_t i = 0; i < frames.size(); ++i) {
      frames[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i / 3)) * 0.4);
    }
    sf_writef_float(file, frames.data(), kRate * 2);
    sf_close(file);
  }
  for (const fs::path &path : {noise, shortOne, cutShort, mono, three}) {
    for (const std::int32_t blockSize : {256, 1024, 4096}) {
      const Analysis one = analyze({path.string()}, 1, blockSize, true);
      for (const int jobs : {2, 3, 8}) {
        const Analysis many = analyze({path.string()}, jobs, blockSize, true);
        EXPECT_EQ(many.rows, one.rows) << path << " " << blockSize << " " << jobs;
        EXPECT_EQ(many.messages, one.messages) << path << " " << blockSize << " " << jobs;
        EXPECT_EQ(many.end, one.end) << path << " " << blockSize << " " << jobs;
      }
    }
  }
  EXPECT_EQ(analyze({cutShort.string()}, 2, 256, true).end, BatchEnd::SomeUnreadable);
  // The header, and a block of 1023 pairs from the start of every buffer of 1024 frames
  // that leaves room for one.
  const std::string rows = analyze({noise.string()}, 4, 1024).rows;
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 1 + (kRate * 3 + 777 - 1023) / 1024 + 1);
}

// A wave file's strides are read by their place, by every job at once; one cut short while it
// is read ends where it was cut, as a reading in order ends: the rows of what is left, and
// the reason, whatever the number of jobs.
TEST_F(BatchAnalysis, AFileCutShortWhileItIsReadEndsWhereItWasCut) {
  constexpr int kFrames = kRate * 4;
  constexpr int kLeft = kRate + 333;
  const fs::path whole = folder_ / "whole.wav";
  const fs::path left = folder_ / "left.wav";
  writeNoise(whole, kFrames, 4, 21);
  writeNoise(left, kFrames, 4, 21);
  const auto header = fs::file_size(whole) - 4u * kFrames;
  fs::resize_file(left, header + 4u * kLeft);
  CorrelationSettings settings;
  settings.blockSize = 256;
  // What is left, read from a file that says it holds no more.
  const Analysis expected = analyze({left.string()}, 1, settings.blockSize, true);
  for (const int jobs : {1, 2, 5}) {
    fs::copy_file(whole, left, fs::copy_options::overwrite_existing);
    std::FILE *rows = std::tmpfile();
    SoundClock sound{0};
    const std::atomic<bool> stopping{false};
    FileAnalysis file(settings, left.string(), rows, true, sound, stopping, nullptr);
    ASSERT_TRUE(file.start());
    fs::resize_file(left, header + 4u * kLeft);
    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; ++j) {
      threads.emplace_back([&file] {
        FftwSignalProcessor dsp(FftPlanning::Estimate);
        file.work(dsp);
      });
    }
    for (std::thread &thread : threads) {
      thread.join();
    }
    const FileResult result = file.finish();
    EXPECT_EQ(readAll(rows), expected.rows) << jobs << " jobs";
    EXPECT_EQ(result.frames, kLeft) << jobs << " jobs";
    EXPECT_EQ(result.readFault,
              "the file was cut short while it played, after " + std::to_string(kLeft) + " frames")
        << jobs << " jobs";
  }
}

// A file analyzed as a batch gives the rows of the same file played buffer by buffer through
// the stream analysis, as the window and the station take sound: the same blocks, cut where
// the buffers cut them, and the same runs.
TEST_F(BatchAnalysis, RowsAreThoseOfTheFilePlayedThroughTheStreamAnalysis) {
  const fs::path path = folder_ / "played.wav";
  writeNoise(path, kRate * 2 + 1234, 9, 21);
  for (const std::int32_t blockSize : {256, 512, 1024, 2048, 16384}) {
    for (const auto weighting : {CrossWeighting::Plain, CrossWeighting::PhaseTransform}) {
      BatchSettings settings;
      settings.blockSize = blockSize;
      settings.weighting = weighting;
      settings.subsample = true;
      settings.quiet = true;
      settings.jobs = 2;
      std::FILE *batchRows = std::tmpfile();
      std::FILE *messages = std::tmpfile();
      analyzeBatch(settings, findAnalysisInputs({path.string()}), batchRows, messages);
      std::fclose(messages);

      std::FILE *playedRows = std::tmpfile();
      std::fputs(kCorrelationCsvHeader, playedRows);
      SndfileWavePlayer player;
      CorrelationRows rows(settings, playedRows);
      FftwSignalProcessor dsp(FftPlanning::Estimate);
      StreamAnalysis analysis(dsp, rows);
      FilePlayback playback(player, analysis);
      ASSERT_TRUE(playback.start(path.string()));
      rows.setRate(player.sampleRate());
      analysis.correlator().restartBlock(blockSize);
      analysis.setCorrelating(true);
      while (playback.playNext()) {
      }
      EXPECT_EQ(readAll(batchRows), readAll(playedRows))
          << blockSize << " " << static_cast<int>(weighting);
    }
  }
}

TEST_F(BatchAnalysis, AFileThatCannotBeReadIsNamedAndTheOthersGoOn) {
  auto paths = makeFiles(4);
  const fs::path text = folder_ / "notes.wav";
  std::ofstream(text) << "not sound\n";
  paths.insert(paths.begin() + 2, text.string());
  paths.push_back((folder_ / "missing.wav").string());

  const Analysis run = analyze(paths, 2);
  EXPECT_EQ(run.end, BatchEnd::SomeUnreadable);
  const std::string namedWithReason =
      std::string("cannot read ").append(text.string()).append(": ");
  EXPECT_NE(run.messages.find(namedWithReason), std::string::npos) << run.messages;
  EXPECT_NE(run.messages.find("missing.wav: "), std::string::npos) << run.messages;
  EXPECT_NE(run.messages.find("4 files analyzed, 2 skipped"), std::string::npos) << run.messages;
  for (const std::string &path : {paths[0], paths[1], paths[3], paths[4]}) {
    EXPECT_NE(run.rows.find(path + ","), std::string::npos) << path;
  }
}

} // namespace
} // namespace bs
