#include "dsp/fftw_signal_processor.h"
#include "dsp/level_meter.h"
#include "session/stream_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace bs {
namespace {

// Stands in for a front end: records what the analysis reports, and shows the levels in boxes
// that keep two decimals, as the window's do.
class RecordingListener final : public AnalysisListener {
public:
  explicit RecordingListener(const StreamAnalysis *&analysis) : analysis_(analysis) {}

  CorrelationInputs correlationInputs() const override {
    CorrelationInputs inputs;
    inputs.threshold = 500;
    inputs.speedOfSound = 330.0;
    inputs.separation = 1.5;
    inputs.rate = 44100;
    return inputs;
  }
  void correlated(const CorrelationRun &, std::int64_t blockEndFrame) override {
    log.push_back("correlate");
    endFrames.push_back(blockEndFrame);
    const auto left = analysis_->correlator().leftBlock();
    lastLeftBlock.assign(left.begin(), left.end());
  }
  void samplesTaken(std::span<const std::int16_t> samples) override {
    log.push_back("feed " + std::to_string(samples.size()));
  }
  void levelsMetered(const std::array<double, 2> &rms) override {
    for (int c = 0; c < 2; ++c) {
      rmsBox[c] = std::round(rms[static_cast<std::size_t>(c)] * 100.0) / 100.0;
      dbBox[c] = levelDecibels(rmsBox[c]);
    }
  }

  std::vector<std::string> log;
  std::vector<std::int64_t> endFrames;
  std::vector<std::int16_t> lastLeftBlock;
  double rmsBox[2] = {0, 0};
  double dbBox[2] = {0, 0};

private:
  const StreamAnalysis *&analysis_;
};

// A buffer of `pairs` pairs whose left samples count up from `first`.
StreamBuffer countingBuffer(std::size_t pairs, int first, std::int16_t right = 0) {
  StreamBuffer buffer(pairs * 4);
  for (std::size_t p = 0; p < pairs; ++p) {
    buffer.samples()[2 * p] = static_cast<std::int16_t>((first + static_cast<int>(p)) % 30000);
    buffer.samples()[2 * p + 1] = right;
  }
  return buffer;
}

struct Fixture {
  const StreamAnalysis *self = nullptr;
  RecordingListener listener{self};
  FftwSignalProcessor dsp{FftPlanning::Estimate};
  StreamAnalysis analysis{dsp, listener};
  std::int64_t frames = 0;
  Fixture() {
    self = &analysis;
    analysis.setMeterWeight(averagingCoefficient(10, 44100));
    analysis.setCorrelating(true);
  }
  void take(const StreamBuffer &buffer) {
    analysis.take(buffer, frames);
    frames += static_cast<std::int64_t>(buffer.byteCount() / 4);
  }
  double mean(int channel) const {
    return analysis.power().mean[static_cast<std::size_t>(channel)];
  }
};

TEST(StreamAnalysis, FillsTheBlockWithEveryPairAndCorrelatesOncePerFullBlock) {
  Fixture f;
  for (int b = 0; b < 15; ++b) {
    f.take(countingBuffer(1024, b * 1024));
    EXPECT_EQ(f.analysis.correlator().filled(), (b + 1) * 1024);
  }
  EXPECT_TRUE(f.listener.endFrames.empty());
  f.analysis.setMeterWeight(1.0); // the mean then holds the last metered pair
  f.take(countingBuffer(1024, 15 * 1024, 3));
  ASSERT_EQ(f.listener.endFrames.size(), 1u);
  // The block ends with the stream's 16383rd pair.
  EXPECT_EQ(f.listener.endFrames[0], 16383);
  EXPECT_EQ(f.analysis.correlator().filled(), 0);
  // The stored pairs are the stream in order, with no gap, and the last element stays 0.
  for (int i = 0; i < 16383; ++i) {
    ASSERT_EQ(f.listener.lastLeftBlock[static_cast<std::size_t>(i)], i % 30000) << i;
  }
  EXPECT_EQ(f.listener.lastLeftBlock[16383], 0);
  // The pair after the full block is not stored but is metered.
  const double lastLeft = (16 * 1024 - 1) % 30000;
  EXPECT_DOUBLE_EQ(f.mean(0), lastLeft * lastLeft);
  EXPECT_DOUBLE_EQ(f.mean(1), 9.0);
}

TEST(StreamAnalysis, HandsOverTheSamplesOncePerBufferBeforeTheCorrelator) {
  Fixture f;
  f.analysis.correlator().restartBlock(256);
  f.take(countingBuffer(300, 0));
  const std::vector<std::string> expected = {"feed 600", "correlate"};
  EXPECT_EQ(f.listener.log, expected);
}

TEST(StreamAnalysis, WithoutCorrelationItMetersEveryPairAndStoresNothing) {
  Fixture f;
  f.take(countingBuffer(100, 0));
  f.analysis.setCorrelating(false);
  f.analysis.setMeterWeight(1.0);
  f.take(countingBuffer(1024, 1, 5));
  EXPECT_EQ(f.analysis.correlator().filled(), 100);
  EXPECT_EQ(f.analysis.correlator().leftBlock()[100], 0);
  EXPECT_TRUE(f.listener.endFrames.empty());
  EXPECT_DOUBLE_EQ(f.mean(0), 1024.0 * 1024.0);
  EXPECT_DOUBLE_EQ(f.mean(1), 25.0);
}

TEST(StreamAnalysis, ResumesAHalfFilledBlockWhenCorrelationIsOnAgain) {
  Fixture f;
  f.take(countingBuffer(1024, 0));
  f.analysis.setCorrelating(false);
  f.take(countingBuffer(1024, 5000));
  EXPECT_EQ(f.analysis.correlator().filled(), 1024);
  f.analysis.setCorrelating(true);
  f.take(countingBuffer(1024, 9000));
  EXPECT_EQ(f.analysis.correlator().filled(), 2048);
  EXPECT_EQ(f.analysis.correlator().leftBlock()[1023], 1023);
  EXPECT_EQ(f.analysis.correlator().leftBlock()[1024], 9000);
}

TEST(StreamAnalysis, TakesWholePairsOfAnyBufferLength) {
  for (std::size_t bytes : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 4095u}) {
    Fixture f;
    f.analysis.setMeterWeight(1.0);
    StreamBuffer buffer(bytes);
    for (auto &s : buffer.samples()) {
      s = 7;
    }
    if (bytes % 4 >= 2) {
      buffer.samples().back() = 1000; // a lone trailing sample, without its partner
    }
    f.take(buffer);
    EXPECT_EQ(f.analysis.correlator().filled(), static_cast<std::int32_t>(bytes / 4)) << bytes;
    EXPECT_EQ(f.mean(0), bytes >= 4 ? 49.0 : 0.0) << bytes;
    EXPECT_EQ(f.listener.log.front(), "feed " + std::to_string(bytes / 2));
  }
}

TEST(StreamAnalysis, TheMeterConvergesToTheLevelOfASteadySignal) {
  Fixture f;
  f.analysis.setCorrelating(false);
  StreamBuffer buffer(4096);
  for (std::size_t p = 0; p < 1024; ++p) {
    buffer.samples()[2 * p] = 1000;
    buffer.samples()[2 * p + 1] = -100;
  }
  for (int b = 0; b < 500; ++b) { // about 11.6 s at 44100, over a hundred time constants
    f.take(buffer);
  }
  EXPECT_DOUBLE_EQ(f.listener.rmsBox[0], 1.0);
  EXPECT_DOUBLE_EQ(f.listener.dbBox[0], 0.0);
  EXPECT_DOUBLE_EQ(f.listener.rmsBox[1], 0.1);
  EXPECT_NEAR(f.listener.dbBox[1], -20.0, 1e-12);
}

TEST(StreamAnalysis, SilenceDecaysTheMeanByOneMinusTheWeightPerPair) {
  Fixture f;
  f.analysis.setCorrelating(false);
  f.analysis.setMeterWeight(1.0);
  StreamBuffer loud(4);
  loud.samples()[0] = 1000;
  loud.samples()[1] = 200;
  f.take(loud);
  const double weight = averagingCoefficient(10, 44100);
  f.analysis.setMeterWeight(weight);
  f.take(StreamBuffer(40)); // ten silent pairs
  const double keep = std::pow(1.0 - weight, 10);
  EXPECT_NEAR(f.mean(0), 1e6 * keep, 1e-6);
  EXPECT_NEAR(f.mean(1), 4e4 * keep, 1e-8);
}

TEST(StreamAnalysis, AnRmsOfZeroShowsTheLowestDecibels) {
  Fixture f;
  f.take(StreamBuffer(4096));
  EXPECT_EQ(f.listener.rmsBox[0], 0.0);
  EXPECT_EQ(f.listener.dbBox[0], kSilenceDb);
  EXPECT_EQ(f.listener.dbBox[1], kSilenceDb);
}

} // namespace
} // namespace bs
