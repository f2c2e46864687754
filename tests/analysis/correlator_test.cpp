#include "analysis/correlator.h"
#include "dsp/fftw_signal_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace bs {
namespace {

// Stands in for the window's boxes, lights, graph, scene and timer.
class PanelPort final : public CorrelatorPort {
public:
  explicit PanelPort(const FormState &state) : state_(state) {}

  std::string thresholdText() const override { return threshold; }
  std::int32_t delayRate() const override { return rate; }
  BearingSettings bearingSettings() const override { return bearing; }

  void setDoingCross(bool lit) override {
    doingCross = lit;
    log.push_back(lit ? "doing on" : "doing off");
  }
  void plotLags(std::span<const double> values) override {
    lagPlot.assign(values.begin(), values.end());
    correlatingWhilePlotting = state_.correlating;
    fillWhilePlotting = state_.blockFill;
    log.push_back("plot");
  }
  void showDelay(const std::string &text) override {
    delayBox = text;
    log.push_back("delay " + text);
  }
  void showBearing(const std::string &text) override {
    bearVal = text;
    log.push_back("bearing " + text);
  }
  void drawScene(std::span<const SceneLine> lines) override {
    scene.assign(lines.begin(), lines.end());
    log.push_back("scene " + std::to_string(lines.size()));
  }
  void setTriggering(bool lit) override {
    triggering = lit;
    log.push_back(lit ? "triggering on" : "triggering off");
  }
  void enableTriggerTimer(bool enabled) override {
    timerEnabled = enabled;
    log.push_back(enabled ? "timer on" : "timer off");
  }
  void showBlockSize(const std::string &samples, const std::string &milliseconds) override {
    blockSizeValue = samples;
    blockSizeMs = milliseconds;
  }

  std::string threshold = "500";
  std::int32_t rate = 44100;
  BearingSettings bearing;

  std::vector<std::string> log;
  std::vector<double> lagPlot;
  bool correlatingWhilePlotting = false;
  std::int32_t fillWhilePlotting = -1;
  std::string delayBox = "untouched";
  std::string bearVal = "0.0";
  std::vector<SceneLine> scene;
  bool doingCross = false;
  bool triggering = false;
  bool timerEnabled = false;
  std::string blockSizeValue;
  std::string blockSizeMs;

private:
  const FormState &state_;
};

struct Station {
  FormState state;
  FftwSignalProcessor dsp;
  PanelPort port{state};
  Correlator correlator{state, dsp, port};
};

// Fills the block as the buffer handler hands it over: blockLen - 1 pairs of noise and a last
// pair of zeros. A positive `rightLag` puts the right channel that many samples behind the
// left (right[i] = left[i - rightLag]); a negative one puts the left behind the right.
void fillDelayedNoise(FormState &state, int rightLag, unsigned seed = 1) {
  const auto n = static_cast<std::size_t>(state.blockLen);
  const auto lag = static_cast<std::size_t>(std::abs(rightLag));
  std::mt19937 generator(seed);
  std::normal_distribution<double> normal(0.0, 3000.0);
  std::vector<std::int16_t> source(n + lag);
  for (auto &s : source) {
    s = static_cast<std::int16_t>(std::clamp(normal(generator), -32768.0, 32767.0));
  }
  auto &leading = rightLag >= 0 ? state.leftBlock : state.rightBlock;
  auto &lagging = rightLag >= 0 ? state.rightBlock : state.leftBlock;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    leading[i] = source[i + lag];
    lagging[i] = source[i];
  }
  leading[n - 1] = 0;
  lagging[n - 1] = 0;
  state.blockFill = state.blockLen - 1;
}

TEST(Correlator, FindsTheDelayBetweenTheChannelsWithItsSign) {
  struct Case {
    int rightLag;
    const char *delayText;
  };
  // At 16384 samples and 44100 per second one sample is 1000 / 44100 ms.
  for (const Case c : {Case{0, "0.0"}, Case{10, ".23"}, Case{-10, "-.23"}, Case{1, ".02"},
                       Case{-4095, "-92.86"}, Case{1000, "22.68"}}) {
    SCOPED_TRACE(c.rightLag);
    Station s;
    fillDelayedNoise(s.state, c.rightLag);
    s.correlator.crossCorrelate();
    const CorrelationRun &run = s.correlator.lastRun();
    EXPECT_EQ(run.delaySamples, c.rightLag);
    EXPECT_EQ(s.state.delayMs, 1000.0 * c.rightLag / 44100);
    EXPECT_TRUE(run.detected);
    EXPECT_EQ(s.port.delayBox, c.delayText);
    EXPECT_TRUE(s.port.triggering);
    EXPECT_TRUE(s.port.timerEnabled);
    EXPECT_FALSE(s.port.doingCross);
    EXPECT_FALSE(s.state.correlating);
    EXPECT_EQ(s.state.blockFill, 0);
  }
}

TEST(Correlator, ADetectionShowsDelayBearingAndLightInOrder) {
  Station s;
  fillDelayedNoise(s.state, 10);
  s.correlator.crossCorrelate();
  // 10 samples is .2268 ms; with Reflect, the left transducer first gives a negative bearing.
  const std::vector<std::string> expected = {"doing on", "plot",          "delay .23",
                                             "scene 2",  "bearing -2.86", "triggering on",
                                             "timer on", "doing off"};
  EXPECT_EQ(s.port.log, expected);
  EXPECT_TRUE(s.port.correlatingWhilePlotting);
  EXPECT_EQ(s.port.fillWhilePlotting, 0);
  ASSERT_EQ(s.port.scene.size(), 2u);
  EXPECT_LT(s.port.scene[1].x2, 1800);
  ASSERT_TRUE(s.correlator.lastRun().bearingDeg);
  EXPECT_NEAR(*s.correlator.lastRun().bearingDeg, -2.86, 0.005);
}

TEST(Correlator, IdenticalBlocksPeakAtTheFirstOfTheTwoZeroLags) {
  Station s;
  fillDelayedNoise(s.state, 0);
  s.correlator.crossCorrelate();
  const auto &plot = s.port.lagPlot;
  ASSERT_EQ(plot.size(), 8193u);
  EXPECT_EQ(plot[4096], plot[4097]);
  EXPECT_EQ(s.correlator.lastRun().peakIndex, 4096);
  EXPECT_EQ(s.state.delayMs, 0.0);
  EXPECT_EQ(s.port.delayBox, "0.0");
}

// The correlation of x with y at lag k, circular over the block, at the processor's scale.
double directCorrelation(const std::vector<std::int16_t> &x, const std::vector<std::int16_t> &y,
                         std::size_t k) {
  const std::size_t n = x.size();
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sum += static_cast<double>(x[i]) * y[(i + k) % n];
  }
  return std::fabs(sum / static_cast<double>(n));
}

TEST(Correlator, LaysBothPassesOutAsOneLagPlot) {
  Station s;
  fillDelayedNoise(s.state, 3);
  s.correlator.crossCorrelate(); // a longer block first: the kept arrays shrink
  s.state.restartBlock(256);
  fillDelayedNoise(s.state, 5, 2);
  s.correlator.crossCorrelate();

  const auto &plot = s.port.lagPlot;
  ASSERT_EQ(plot.size(), 129u);
  EXPECT_TRUE(std::isnan(plot[0]));
  const auto &left = s.state.leftBlock;
  const auto &right = s.state.rightBlock;
  for (std::size_t k = 0; k < 64; ++k) {
    EXPECT_NEAR(plot[64 - k], directCorrelation(right, left, k), 1e-6) << k;
    EXPECT_NEAR(plot[65 + k], directCorrelation(left, right, k), 1e-6) << k;
  }
  EXPECT_EQ(s.correlator.lastRun().peakIndex, 65 + 5);
  EXPECT_EQ(s.correlator.lastRun().delaySamples, 5);
}

TEST(Correlator, TheLastElementIsPlottedButNeverThePeak) {
  Station s;
  s.state.restartBlock(256);
  fillDelayedNoise(s.state, 63); // lag Q - 1 lands on element N/2
  s.correlator.crossCorrelate();
  const auto &plot = s.port.lagPlot;
  const auto highest = std::max_element(plot.begin() + 1, plot.end()) - plot.begin();
  EXPECT_EQ(highest, 128);
  EXPECT_NE(s.correlator.lastRun().peakIndex, 128);
  EXPECT_LT(s.correlator.lastRun().peakValue, plot[128]);
}

TEST(Correlator, AllZeroBlocksPeakAtElementZero) {
  struct Case {
    const char *threshold;
    bool detected;
  };
  for (const Case c : {Case{"500", false}, Case{"0", false}, Case{"-1", true}}) {
    SCOPED_TRACE(c.threshold);
    Station s;
    s.port.threshold = c.threshold;
    s.state.blockFill = s.state.blockLen - 1;
    s.correlator.crossCorrelate();
    const CorrelationRun &run = s.correlator.lastRun();
    EXPECT_EQ(run.peakIndex, 0);
    EXPECT_EQ(run.peakValue, 0.0);
    EXPECT_EQ(s.state.delayMs, 1000.0 * -4096 / 44100);
    EXPECT_EQ(run.detected, c.detected);
    EXPECT_EQ(s.port.delayBox, c.detected ? "-92.88" : "untouched");
    EXPECT_EQ(s.port.triggering, c.detected);
  }
}

TEST(Correlator, TheThresholdIsReadAsARoundedWholeNumber) {
  struct Case {
    const char *threshold;
    std::int16_t third; // the block is 40, 20, third, 0
    bool detected;
  };
  // A block of 4 samples is transformed with sums and differences only, so its zero-lag
  // magnitude is exactly the mean square: 2000 / 4 = 500, or 2004 / 4 = 501.
  for (const Case c : {Case{"500", 0, false}, Case{"499", 0, true}, Case{"500.5", 0, false},
                       Case{"499.5", 0, false}, Case{"498.5", 0, true}, Case{"501.5", 2, false},
                       Case{"500.5", 2, true}, Case{"1e9", 2, false}, Case{"-1e9", 2, true}}) {
    SCOPED_TRACE(testing::Message() << c.threshold << " " << c.third);
    Station s;
    s.port.threshold = c.threshold;
    s.state.restartBlock(4);
    s.state.leftBlock = {40, 20, c.third, 0};
    s.state.rightBlock = s.state.leftBlock;
    s.state.blockFill = 3;
    s.correlator.crossCorrelate();
    EXPECT_EQ(s.correlator.lastRun().peakValue, c.third == 0 ? 500.0 : 501.0);
    EXPECT_EQ(s.correlator.lastRun().detected, c.detected);
    EXPECT_EQ(s.port.triggering, c.detected);
  }
}

TEST(Correlator, UnusableInputsShowNoDetectionButStillReplaceDelayAndPlot) {
  struct Case {
    const char *threshold, *speed, *separation;
    std::int32_t rate;
    unsigned faults;
  };
  for (const Case c :
       {Case{"lots", "330", "1.5", 44100, kThresholdNotANumber},
        Case{"", "330", "1.5", 44100, kThresholdNotANumber},
        Case{"500", "fast", "1.5", 44100, kSpeedOfSoundNotANumber},
        Case{"500", "330", "1.5m", 44100, kSeparationNotUsable},
        Case{"500", "330", "0", 44100, kSeparationNotUsable},
        Case{"500", "330", "-0.0", 44100, kSeparationNotUsable},
        Case{"500", "330", "1.5", 0, kRateNotPositive},
        Case{"x", "y", "z", 44100,
             kThresholdNotANumber | kSpeedOfSoundNotANumber | kSeparationNotUsable}}) {
    SCOPED_TRACE(testing::Message()
                 << c.threshold << "|" << c.speed << "|" << c.separation << "|" << c.rate);
    Station s;
    s.port.threshold = c.threshold;
    s.port.bearing.speedOfSound = c.speed;
    s.port.bearing.separation = c.separation;
    s.port.rate = c.rate;
    s.state.delayMs = 77.0;
    fillDelayedNoise(s.state, 10);
    s.correlator.crossCorrelate();
    const CorrelationRun &run = s.correlator.lastRun();
    EXPECT_EQ(run.faults, c.faults);
    EXPECT_FALSE(run.detected);
    EXPECT_EQ(run.delaySamples, 10);
    EXPECT_NE(s.state.delayMs, 77.0);
    EXPECT_EQ(s.port.lagPlot.size(), 8193u);
    const std::vector<std::string> expected = {"doing on", "plot", "doing off"};
    EXPECT_EQ(s.port.log, expected);
    EXPECT_FALSE(s.state.correlating);
  }
}

TEST(Correlator, AMissedBlockKeepsTheLastDetectionUntilTheTimerFires) {
  Station s;
  fillDelayedNoise(s.state, -10);
  s.correlator.crossCorrelate();
  EXPECT_EQ(s.port.bearVal, "2.86");
  s.state.blockFill = s.state.blockLen - 1;
  std::fill(s.state.leftBlock.begin(), s.state.leftBlock.end(), 0);
  std::fill(s.state.rightBlock.begin(), s.state.rightBlock.end(), 0);
  s.port.log.clear();
  s.correlator.crossCorrelate();
  EXPECT_FALSE(s.correlator.lastRun().detected);
  EXPECT_EQ(s.state.delayMs, 1000.0 * -4096 / 44100);
  EXPECT_EQ(s.port.delayBox, "-.23");
  EXPECT_EQ(s.port.bearVal, "2.86");
  EXPECT_EQ(s.port.scene.size(), 2u);
  EXPECT_TRUE(s.port.triggering);

  s.port.log.clear();
  s.correlator.triggerTimerTick();
  const std::vector<std::string> expected = {"triggering off", "timer off"};
  EXPECT_EQ(s.port.log, expected);
  EXPECT_FALSE(s.port.triggering);
  EXPECT_FALSE(s.port.timerEnabled);
  EXPECT_EQ(s.port.delayBox, "-.23");
}

TEST(Correlator, ThePlayedFilesRateConvertsTheDelay) {
  Station s;
  s.port.rate = 48000;
  fillDelayedNoise(s.state, 24);
  s.correlator.crossCorrelate();
  EXPECT_EQ(s.state.delayMs, 0.5);
  EXPECT_EQ(s.port.delayBox, ".5");
}

TEST(BlockSizeStep, DoublesOnARiseAndHalvesOtherwiseWithinItsRange) {
  struct Case {
    std::int32_t from, current, previous, rate;
    std::int32_t to;
    const char *samples, *milliseconds;
  };
  for (const Case c :
       {Case{16384, 2, 1, 44100, 32768, "32768", "743"},
        Case{16384, 1, 2, 44100, 8192, "8192", "186"},
        Case{16384, 5, 5, 44100, 8192, "8192", "186"},
        Case{32768, 3, 2, 44100, 65536, "65536", "1486"},
        Case{65536, 3, 2, 44100, 65536, "65536", "1486"}, Case{512, 1, 2, 44100, 256, "256", "6"},
        Case{256, 1, 2, 44100, 256, "256", "6"}, Case{16384, 1, 2, 22050, 8192, "8192", "372"},
        Case{16384, 1, 2, 0, 8192, "8192", ""}}) {
    SCOPED_TRACE(testing::Message() << c.from << " " << c.current << "/" << c.previous);
    Station s;
    s.state.restartBlock(c.from);
    s.state.blockFill = 100;
    s.state.leftBlock[5] = 9;
    s.state.correlating = true;
    s.correlator.stepBlockSize(c.current, c.previous, c.rate);
    EXPECT_EQ(s.state.blockLen, c.to);
    EXPECT_EQ(s.port.blockSizeValue, c.samples);
    EXPECT_EQ(s.port.blockSizeMs, c.milliseconds);
    EXPECT_EQ(s.state.blockFill, 0);
    EXPECT_EQ(s.state.leftBlock, std::vector<std::int16_t>(static_cast<std::size_t>(c.to)));
    EXPECT_FALSE(s.state.correlating);
  }
}

TEST(BlockSizeStep, TheStartUpBlockShowsItsLength) {
  Station s;
  s.correlator.showBlockSize(44100);
  EXPECT_EQ(s.port.blockSizeValue, "16384");
  EXPECT_EQ(s.port.blockSizeMs, "372");
}

// Hands the correlator a prepared lag axis, to try the peak rule on values of our choosing.
class PreparedLags final : public SignalProcessor {
public:
  void crossSpectrum(std::span<const std::int16_t>, std::span<const std::int16_t>,
                     std::span<double>, std::span<double>) override {}
  void inverseTransform(std::span<const double>, std::span<const double>, std::span<double>,
                        std::span<double>) override {}
  void correlateBothWays(std::span<const std::int16_t>, std::span<const std::int16_t>,
                         std::span<double> lags) override {
    std::copy(axis.begin(), axis.end(), lags.begin());
  }
  std::vector<double> axis;
};

TEST(Correlator, ThePeakIsTheFirstOfTheHighestValuesBeforeTheLastElement) {
  struct Case {
    std::vector<std::pair<std::int32_t, double>> raised; // lag plot index, value
    std::int32_t peakIndex;
    double peakValue;
  };
  // N = 256: elements 1 to 128 come from the processor, 128 is never searched.
  const Case cases[] = {
      {{{9, 7.0}, {100, 7.0}}, 9, 7.0},   // equal values: the first wins
      {{{100, 7.0}, {9, 6.0}}, 100, 7.0}, // the higher wins wherever it is
      {{{127, 5.0}}, 127, 5.0},           // the last element searched
      {{{128, 9.0}, {3, 4.0}}, 3, 4.0},   // the last element is left out
      {{{1, 2.0}, {2, 2.0}, {64, 2.0}}, 1, 2.0},
      {{}, 1, 1.0}, // all equal: the first element after the empty one
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.peakIndex);
    FormState state;
    state.restartBlock(256);
    PreparedLags dsp;
    dsp.axis.assign(128, 1.0);
    for (const auto &[index, value] : c.raised) {
      dsp.axis[static_cast<std::size_t>(index - 1)] = value;
    }
    PanelPort port(state);
    Correlator correlator(state, dsp, port);
    correlator.crossCorrelate();
    EXPECT_EQ(correlator.lastRun().peakIndex, c.peakIndex);
    EXPECT_EQ(correlator.lastRun().peakValue, c.peakValue);
  }
}

TEST(LagIndexToDelay, ZeroLagFromEitherOfItsTwoElements) {
  EXPECT_EQ(lagIndexToDelay(4096, 16384), 0);
  EXPECT_EQ(lagIndexToDelay(4097, 16384), 0);
  EXPECT_EQ(lagIndexToDelay(4107, 16384), 10);
  EXPECT_EQ(lagIndexToDelay(4086, 16384), -10);
  EXPECT_EQ(lagIndexToDelay(1, 16384), -4095);
  EXPECT_EQ(lagIndexToDelay(0, 16384), -4096);
}

} // namespace
} // namespace bs
