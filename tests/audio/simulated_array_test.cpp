// The simulated array's delays measured back by the correlator, pair by pair: a still source
// near and far, groups far apart, a moving source; and the scene's changes while it runs.
#include "analysis/correlator.h"
#include "audio/simulated_array.h"
#include "audio/simulated_source.h"
#include "dsp/fftw_signal_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace bs {
namespace {

constexpr std::int32_t kRate = 48000;
constexpr double kSpeedOfSound = 343.0;
// Two groups of a pair 2 m wide, 300 m apart.
const std::vector<PlanePoint> kTwoGroups{{0, 0}, {2, 0}, {300, 0}, {302, 0}};

// How many samples channel j hears a sound from `source` after channel i.
double geometricDelay(const std::vector<PlanePoint> &places, PlanePoint source, std::size_t i,
                      std::size_t j) {
  return (planeDistance(source, places[j]) - planeDistance(source, places[i])) / kSpeedOfSound *
         kRate;
}

// The sub-sample delay of channel j behind channel i over `block` frames from `first`.
class PairDelay {
public:
  explicit PairDelay(std::int32_t block) : correlator_(dsp_, block) {
    inputs_.threshold = 0;
    inputs_.speedOfSound = kSpeedOfSound;
    inputs_.separation = 2.0;
    inputs_.rate = kRate;
    inputs_.weighting = CrossWeighting::PhaseTransform;
    inputs_.subsample = true;
  }

  double operator()(const std::vector<std::int16_t> &frames, std::size_t channels, std::size_t i,
                    std::size_t j, std::size_t first) {
    pairs_.clear();
    const auto count = static_cast<std::size_t>(correlator_.blockLength() - 1);
    for (std::size_t f = first; f < first + count; ++f) {
      pairs_.push_back(frames[f * channels + i]);
      pairs_.push_back(frames[f * channels + j]);
    }
    const CorrelationRun &run = correlator_.run(inputs_, pairs_);
    return run.delaySamples + run.delayFraction;
  }

private:
  FftwSignalProcessor dsp_{FftPlanning::Estimate};
  Correlator correlator_;
  CorrelationInputs inputs_;
  std::vector<std::int16_t> pairs_;
};

std::vector<std::int16_t> made(SimulatedArraySound &sound, double seconds) {
  std::vector<std::int16_t> frames(static_cast<std::size_t>(seconds * kRate) * sound.channels());
  sound.make(frames);
  return frames;
}

TEST(SimulatedArray, EachPairHearsTheDelayOfItsDistancesNearAndFar) {
  struct Case {
    const char *name;
    PlanePoint source;
  };
  // Near the first pair a plane wave from its middle would be off by 6 samples; the far group
  // and the far source see the spherical wave's delays too.
  for (const Case &c : {Case{"near the first pair", {3, 2}}, Case{"between the groups", {120, 90}},
                        Case{"far beyond", {-900, 1400}}, Case{"on a transducer", {2, 0}}}) {
    SCOPED_TRACE(c.name);
    SimulatedArraySound sound(kRate, kTwoGroups, kSpeedOfSound, SourcePath{{c.source}, 0.0});
    const auto frames = made(sound, 1.5);
    EXPECT_EQ(sound.sourcePlace(), c.source);
    PairDelay delay(16384);
    for (const auto &[i, j] : {std::pair<std::size_t, std::size_t>{0, 1}, {2, 3}, {1, 0}}) {
      for (const std::size_t first : {0u, 40000u}) {
        EXPECT_NEAR(delay(frames, 4, i, j, first), geometricDelay(kTwoGroups, c.source, i, j), 0.03)
            << i << j << " from " << first;
      }
    }
  }
}

TEST(SimulatedArray, EveryChannelHasTheSourcesLevelAndNoiseOfItsOwn) {
  const std::vector<PlanePoint> places{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}};
  SimulatedArraySound sound(kRate, places, kSpeedOfSound, SourcePath{{{0.5, 0.5}}, 0.0});
  const auto frames = made(sound, 2.0);
  const std::size_t channels = places.size();
  const std::size_t count = frames.size() / channels;
  // The source at the middle of the first four places reaches channels 0 and 5 alike: what is
  // not alike is their own noise, 300 in 3000 RMS, which leaves a correlation of 1 / 1.01.
  double power0 = 0, power5 = 0, product = 0;
  for (std::size_t c = 0; c < channels; ++c) {
    double power = 0;
    for (std::size_t f = 0; f < count; ++f) {
      power += std::pow(frames[f * channels + c], 2);
    }
    EXPECT_NEAR(std::sqrt(power / static_cast<double>(count)), std::hypot(3000.0, 300.0), 40.0)
        << c;
  }
  for (std::size_t f = 0; f < count; ++f) {
    const double a = frames[f * channels], b = frames[f * channels + 5];
    power0 += a * a;
    power5 += b * b;
    product += a * b;
  }
  EXPECT_NEAR(product / std::sqrt(power0 * power5), 1.0 / 1.01, 0.003);
}

// The groups 500 m apart: one channel hears the source 70,000 samples after the other, as
// long as the history reaches, not cut short.
TEST(SimulatedArray, GroupsFarApartHearTheWholeDelayBetweenThem) {
  const std::vector<PlanePoint> places{{0, 0}, {2, 0}, {500, 0}, {502, 0}};
  const PlanePoint source{-30, 0};
  SimulatedArraySound sound(kRate, places, kSpeedOfSound, SourcePath{{source}, 0.0});
  EXPECT_GE(sound.historySamples(), 70000u);
  EXPECT_LE(sound.historySamples(), 2u * 70000u + 1000u);
  const auto frames = made(sound, 2.0);
  const double expected = geometricDelay(places, source, 0, 2);
  ASSERT_NEAR(expected, 69970, 1);
  const auto lag = static_cast<std::size_t>(std::lround(expected));
  const auto likeness = [&](std::size_t shift) {
    double product = 0, power0 = 0, power2 = 0;
    for (std::size_t f = 0; f < 20000; ++f) {
      const double a = frames[f * 4], b = frames[(f + shift) * 4 + 2];
      product += a * b;
      power0 += a * a;
      power2 += b * b;
    }
    return product / std::sqrt(power0 * power2);
  };
  EXPECT_GT(likeness(lag), 0.95);
  EXPECT_LT(std::abs(likeness(lag + 3)), 0.1);
}

// Where the source was when it made the sound that channel `i` hears at `frame`: the
// moment whose distances give the delay behind the nearest transducer that brings the sound
// to `i` at that frame.
PlanePoint placeHeard(const SourcePath &path, const std::vector<PlanePoint> &places, std::size_t i,
                      double frame) {
  double made = frame;
  for (int step = 0; step < 20; ++step) {
    const PlanePoint at = placeOnPath(path, made / kRate);
    double nearest = 1e300;
    for (const PlanePoint &place : places) {
      nearest = std::min(nearest, planeDistance(at, place));
    }
    made = frame - (planeDistance(at, places[i]) - nearest) / kSpeedOfSound * kRate;
  }
  return placeOnPath(path, made / kRate);
}

// A source passing at 10 m/s: every pair's delay, block by block, is that of the place the
// source made the sound at, for the far group a second earlier than for the near one.
TEST(SimulatedArray, AMovingSourcesDelaysFollowItsPlaces) {
  const SourcePath path{{{-100, 50}, {900, 50}}, 10.0};
  SimulatedSource source;
  source.setSampleRate(kRate);
  source.setSpeed(40.0);
  source.setArray(kTwoGroups, kSpeedOfSound);
  source.setPath(path);
  source.start();
  ASSERT_TRUE(source.running()) << source.lastError();
  EXPECT_EQ(source.channels(), 4);
  EXPECT_EQ(source.waveFormat(), (WaveFormat{kRate, 4, 16}));
  EXPECT_EQ(source.bufferSize(), 1024 * 2 * 4);
  std::vector<std::int16_t> frames;
  StreamBuffer buffer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (frames.size() < 8u * kRate * 4 && std::chrono::steady_clock::now() < deadline) {
    if (source.nextBuffer(buffer)) {
      frames.insert(frames.end(), buffer.samples().begin(), buffer.samples().end());
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  source.stop();
  ASSERT_EQ(frames.size(), 8u * kRate * 4);
  EXPECT_EQ(source.droppedFrames(), 0u);
  // Where the source was at the newest frame made, give or take the frames made after the
  // last one taken.
  const double madeSeconds = static_cast<double>(source.framesMade()) / kRate;
  EXPECT_NEAR(planeDistance(source.sourcePlace(), placeOnPath(path, madeSeconds)), 0.0, 0.01);

  // Short blocks, over which the delay moves by less than a sample.
  constexpr std::int32_t kBlock = 2048;
  PairDelay delay(kBlock);
  for (std::size_t first = 0; first + kBlock < 8u * kRate; first += kRate / 2) {
    for (const auto &[i, j] : {std::pair<std::size_t, std::size_t>{0, 1}, {2, 3}}) {
      // The frames of channel i that meet channel j's in the block, and their middle.
      const double lag =
          geometricDelay(kTwoGroups, placeOnPath(path, static_cast<double>(first) / kRate), i, j);
      const double middle = static_cast<double>(first) + (kBlock - std::max(lag, 0.0)) / 2.0;
      const PlanePoint heard = placeHeard(path, kTwoGroups, i, middle);
      EXPECT_NEAR(delay(frames, 4, i, j, first), geometricDelay(kTwoGroups, heard, i, j), 0.1)
          << i << j << " from " << first;
    }
  }
}

// The frames of `buffers` buffers, once they are made.
std::vector<std::int16_t> nextBuffers(CaptureDevice &device, int buffers) {
  std::vector<std::int16_t> frames;
  StreamBuffer buffer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (buffers > 0 && std::chrono::steady_clock::now() < deadline) {
    if (device.nextBuffer(buffer)) {
      frames.insert(frames.end(), buffer.samples().begin(), buffer.samples().end());
      --buffers;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return frames;
}

TEST(SimulatedArray, ANewPathStartsFromItsFirstPlace) {
  SimulatedArraySound sound(kRate, kTwoGroups, kSpeedOfSound, {{{0, 100}, {100, 100}}, 10.0});
  made(sound, 1.0);
  EXPECT_NEAR(sound.sourcePlace().x, 10.0, 0.01);
  const SourcePath walk{{{-40, 10}, {-40, 500}}, 5.0};
  sound.setPath(walk);
  made(sound, 0.001);
  EXPECT_EQ(sound.sourcePlace().x, -40.0);
  EXPECT_NEAR(sound.sourcePlace().y, 10.0, 0.01);
  made(sound, 2.0);
  EXPECT_NEAR(sound.sourcePlace().y, 20.0, 0.01);
}

// Takes every buffer queued, and one more made after them.
void drain(CaptureDevice &device) {
  StreamBuffer buffer;
  while (device.nextBuffer(buffer)) {
  }
  nextBuffers(device, 2);
}

TEST(SimulatedArray, ChangesWhileItRunsTakeEffectAtOnceOrAtTheNextStart) {
  SimulatedSource source;
  source.setSampleRate(kRate);
  source.setSpeed(5.0);
  source.setArray(kTwoGroups, kSpeedOfSound);
  source.setPath({{{50, 50}}, 0.0});
  source.start();
  ASSERT_TRUE(source.running()) << source.lastError();
  nextBuffers(source, 4);
  EXPECT_EQ(source.sourcePlace(), (PlanePoint{50, 50}));

  // A new path and new places for the same channels reach the running scene.
  const SourcePath held{{{-40, 10}}, 0.0};
  source.setPath(held);
  EXPECT_EQ(source.path(), held);
  const std::vector<PlanePoint> turned{{0, 0}, {0, 2}, {300, 0}, {300, 2}};
  source.setArray(turned, kSpeedOfSound);
  EXPECT_EQ(source.arrayPlaces(), turned);
  drain(source);
  EXPECT_EQ(source.sourcePlace(), (PlanePoint{-40, 10}));
  const auto frames = nextBuffers(source, 20);
  PairDelay delay(16384);
  EXPECT_NEAR(delay(frames, 4, 0, 1, 0), geometricDelay(turned, {-40, 10}, 0, 1), 0.03);

  // Another count waits for the next start, as does going back to the pair.
  source.setArray({{0, 0}, {2, 0}, {4, 0}}, kSpeedOfSound);
  EXPECT_EQ(source.channels(), 4);
  EXPECT_EQ(nextBuffers(source, 1).size(), 4096u);
  source.stop();
  EXPECT_EQ(source.channels(), 3);
  source.start();
  EXPECT_EQ(source.bufferSize(), 1024 * 2 * 3);
  EXPECT_EQ(nextBuffers(source, 1).size(), 1024u * 3);
  source.setArray({}, kSpeedOfSound);
  source.stop();
  source.start();
  EXPECT_EQ(source.channels(), 2);
  EXPECT_EQ(nextBuffers(source, 1).size(), 2048u);
  source.stop();
}

TEST(SimulatedArray, AStartForOtherChannelsThanTheSceneHasFailsWithTheReason) {
  struct Case {
    std::vector<PlanePoint> places;
    std::int16_t channels;
    std::string error;
  };
  for (const Case &c : {Case{{},
                             4,
                             "Simulated source has 2 channels without an array; the "
                             "array needs 4"},
                        Case{{{0, 0}, {1, 0}, {2, 0}},
                             5,
                             "the simulated array has 3 transducers; capture asked for 5 channels"},
                        Case{{{0, 0}}, 1, "capture takes 2 to 8 channels, not 1"}}) {
    SimulatedSource source;
    source.setArray(c.places, kSpeedOfSound);
    source.setChannels(c.channels);
    source.start();
    EXPECT_FALSE(source.running());
    EXPECT_EQ(source.lastError(), c.error);
  }
}

} // namespace
} // namespace bs
