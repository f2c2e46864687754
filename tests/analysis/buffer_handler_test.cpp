#include "analysis/buffer_handler.h"
#include "dsp/level_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace bs {
namespace {

// Stands in for the window: records what the handler does, and empties the block on a
// correlation run as the correlator does.
class RecordingPort final : public BufferHandlerPort {
public:
  explicit RecordingPort(FormState &state) : state_(state) {}

  bool saving() const override { return savingOn; }
  void saveBuffer(const StreamBuffer &) override { log.push_back("save"); }
  void feedSpectrogram(std::span<const std::int16_t> samples) override {
    log.push_back("feed " + std::to_string(samples.size()));
  }
  bool stereoInput() const override { return stereo; }
  bool correlationOn() const override { return correlation; }
  void crossCorrelate() override {
    log.push_back("correlate");
    fillAtRun.push_back(state_.blockFill);
    lastLeftBlock = state_.leftBlock;
    state_.blockFill = 0;
  }
  double showRms(int channel, double rms) override {
    // The RMS boxes keep two decimals.
    rmsBox[channel] = std::round(rms * 100.0) / 100.0;
    return rmsBox[channel];
  }
  void showDecibels(int channel, double decibels) override { dbBox[channel] = decibels; }

  bool savingOn = false;
  bool stereo = true;
  bool correlation = true;
  std::vector<std::string> log;
  std::vector<std::int32_t> fillAtRun;
  std::vector<std::int16_t> lastLeftBlock;
  double rmsBox[2] = {0, 0};
  double dbBox[2] = {0, 0};

private:
  FormState &state_;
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
  FormState state;
  RecordingPort port{state};
  BufferHandler live{state, port, kLiveBufferHandler};
  BufferHandler playback{state, port, kPlaybackBufferHandler};
  Fixture() { state.aveCoef = averagingCoefficient(10, 44100); }
};

TEST(BufferHandler, BothHandlersFillTheBlockWithEveryPairAndCorrelateOncePerFullBlock) {
  for (bool live : {true, false}) {
    Fixture f;
    BufferHandler &handler = live ? f.live : f.playback;
    for (int b = 0; b < 15; ++b) {
      handler.handle(countingBuffer(1024, b * 1024));
      EXPECT_EQ(f.state.blockFill, (b + 1) * 1024);
    }
    EXPECT_TRUE(f.port.fillAtRun.empty());
    f.state.aveCoef = 1.0; // the mean then holds the last metered pair
    handler.handle(countingBuffer(1024, 15 * 1024, 3));
    ASSERT_EQ(f.port.fillAtRun.size(), 1u) << live;
    EXPECT_EQ(f.port.fillAtRun[0], 16383);
    // The stored pairs are the stream in order, with no gap, and the last element stays 0.
    for (int i = 0; i < 16383; ++i) {
      ASSERT_EQ(f.port.lastLeftBlock[i], i % 30000) << i;
    }
    EXPECT_EQ(f.port.lastLeftBlock[16383], 0);
    // The pair after the full block is not stored but is metered.
    const double lastLeft = (16 * 1024 - 1) % 30000;
    EXPECT_DOUBLE_EQ(f.state.meanPower[0], lastLeft * lastLeft);
    EXPECT_DOUBLE_EQ(f.state.meanPower[1], 9.0);
  }
}

TEST(BufferHandler, FeedsTheSpectrogramOncePerBufferBeforeTheCorrelator) {
  Fixture f;
  f.state.restartBlock(256);
  f.playback.handle(countingBuffer(300, 0));
  const std::vector<std::string> expected = {"feed 600", "correlate"};
  EXPECT_EQ(f.port.log, expected);
}

TEST(BufferHandler, OnlyTheLiveHandlerRecordsAndOnlyWhileSaving) {
  Fixture f;
  f.port.correlation = false;
  f.live.handle(countingBuffer(4, 0));
  f.port.savingOn = true;
  f.live.handle(countingBuffer(4, 0));
  f.playback.handle(countingBuffer(4, 0));
  const std::vector<std::string> expected = {"feed 8", "save", "feed 8", "feed 8"};
  EXPECT_EQ(f.port.log, expected);
}

TEST(BufferHandler, ClosedGateMetersEveryPairAndStoresNothing) {
  struct Gate {
    bool stereo, correlation, correlating;
  };
  for (const Gate gate :
       {Gate{false, true, false}, Gate{true, false, false}, Gate{true, true, true}}) {
    Fixture f;
    f.port.stereo = gate.stereo;
    f.port.correlation = gate.correlation;
    f.state.correlating = gate.correlating;
    f.state.blockFill = 100;
    f.state.aveCoef = 1.0;
    f.live.handle(countingBuffer(1024, 1, 5));
    EXPECT_EQ(f.state.blockFill, 100);
    EXPECT_EQ(f.state.leftBlock[100], 0);
    EXPECT_TRUE(f.port.fillAtRun.empty());
    EXPECT_DOUBLE_EQ(f.state.meanPower[0], 1024.0 * 1024.0);
    EXPECT_DOUBLE_EQ(f.state.meanPower[1], 25.0);
  }
}

TEST(BufferHandler, ResumesAHalfFilledBlockWhenTheGateOpensAgain) {
  Fixture f;
  f.playback.handle(countingBuffer(1024, 0));
  f.port.correlation = false;
  f.playback.handle(countingBuffer(1024, 5000));
  EXPECT_EQ(f.state.blockFill, 1024);
  f.port.correlation = true;
  f.playback.handle(countingBuffer(1024, 9000));
  EXPECT_EQ(f.state.blockFill, 2048);
  EXPECT_EQ(f.state.leftBlock[1023], 1023);
  EXPECT_EQ(f.state.leftBlock[1024], 9000);
}

TEST(BufferHandler, TakesWholePairsOfAnyBufferLength) {
  for (std::size_t bytes : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 4095u}) {
    Fixture f;
    f.state.aveCoef = 1.0;
    StreamBuffer buffer(bytes);
    for (auto &s : buffer.samples()) {
      s = 7;
    }
    if (bytes % 4 >= 2) {
      buffer.samples().back() = 1000; // a lone trailing sample, without its partner
    }
    f.live.handle(buffer);
    EXPECT_EQ(f.state.blockFill, static_cast<std::int32_t>(bytes / 4)) << bytes;
    EXPECT_EQ(f.state.meanPower[0], bytes >= 4 ? 49.0 : 0.0) << bytes;
    EXPECT_EQ(f.port.log.front(), "feed " + std::to_string(bytes / 2));
  }
}

TEST(BufferHandler, MeterConvergesToTheLevelOfASteadySignal) {
  Fixture f;
  f.port.correlation = false;
  StreamBuffer buffer(4096);
  for (std::size_t p = 0; p < 1024; ++p) {
    buffer.samples()[2 * p] = 1000;
    buffer.samples()[2 * p + 1] = -100;
  }
  for (int b = 0; b < 500; ++b) { // about 11.6 s at 44100, over a hundred time constants
    f.live.handle(buffer);
  }
  EXPECT_DOUBLE_EQ(f.port.rmsBox[0], 1.0);
  EXPECT_DOUBLE_EQ(f.port.dbBox[0], 0.0);
  EXPECT_DOUBLE_EQ(f.port.rmsBox[1], 0.1);
  EXPECT_NEAR(f.port.dbBox[1], -20.0, 1e-12);
}

TEST(BufferHandler, SilenceDecaysTheMeanByOneMinusTheCoefficientPerPair) {
  Fixture f;
  f.port.correlation = false;
  f.state.meanPower = {1e6, 4e4};
  f.live.handle(StreamBuffer(40)); // ten silent pairs
  const double keep = std::pow(1.0 - f.state.aveCoef, 10);
  EXPECT_NEAR(f.state.meanPower[0], 1e6 * keep, 1e-6);
  EXPECT_NEAR(f.state.meanPower[1], 4e4 * keep, 1e-8);
}

TEST(BufferHandler, AnRmsOfZeroShowsTheLowestDecibels) {
  Fixture f;
  f.live.handle(StreamBuffer(4096));
  EXPECT_EQ(f.port.rmsBox[0], 0.0);
  EXPECT_EQ(f.port.dbBox[0], kSilenceDb);
  EXPECT_EQ(f.port.dbBox[1], kSilenceDb);
}

} // namespace
} // namespace bs

namespace bs {
namespace {

TEST(MeterPairs, AgreesWithTheMeanTakenPairByPair) {
  std::mt19937 generator(11);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  for (double coefficient : {1.0, 0.5, 100.0 / 441000.0, 1e-9}) {
    for (std::size_t count : {0u, 1u, 7u, 8u, 9u, 2048u, 2049u}) {
      std::vector<std::int16_t> samples(count);
      for (auto &s : samples) {
        s = static_cast<std::int16_t>(sample(generator));
      }
      std::array<double, 2> byPair{12345.0, 0.5};
      for (std::size_t p = 0; p + 1 < count; p += 2) {
        meterPair(byPair, coefficient, samples[p], samples[p + 1]);
      }
      std::array<double, 2> byRun{12345.0, 0.5};
      meterPairs(byRun, coefficient, samples);
      for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(byRun[c], byPair[c], 1e-12 * std::max(1.0, byPair[c]))
            << coefficient << " " << count;
      }
    }
  }
}

} // namespace
} // namespace bs
