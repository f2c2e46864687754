#include "audio/simulated_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace bs {
namespace {

// Collects `buffers` buffers from a started device, waiting for each.
std::vector<std::int16_t> collect(CaptureDevice &device, int buffers) {
  std::vector<std::int16_t> samples;
  StreamBuffer buffer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (buffers > 0 && std::chrono::steady_clock::now() < deadline) {
    if (device.nextBuffer(buffer)) {
      samples.insert(samples.end(), buffer.samples().begin(), buffer.samples().end());
      --buffers;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return samples;
}

// The lag of right behind left, in samples, where the plain correlation peaks.
int measuredRightLag(const std::vector<std::int16_t> &stereo, int maxLag) {
  const std::size_t frames = stereo.size() / 2;
  int best = 0;
  double bestValue = -1e300;
  for (int lag = -maxLag; lag <= maxLag; ++lag) {
    double sum = 0;
    for (std::size_t i = static_cast<std::size_t>(maxLag); i + maxLag < frames; ++i) {
      sum += static_cast<double>(stereo[2 * i]) *
             stereo[2 * (static_cast<std::size_t>(static_cast<long>(i) + lag)) + 1];
    }
    if (sum > bestValue) {
      bestValue = sum;
      best = lag;
    }
  }
  return best;
}

TEST(SimulatedSource, DelaysTheChannelsByTheGeometryOfItsBearing) {
  struct Case {
    double bearing;
    int rightLag;
  };
  // 1.5 m at 330 m/s and 44100 per second: sin(30 degrees) gives 100.2 samples.
  for (const Case c : {Case{30.0, -100}, Case{-30.0, 100}, Case{0.0, 0}}) {
    SimulatedSource source;
    source.setSpeed(50.0);
    source.setBearingDegrees(c.bearing);
    int started = 0;
    source.captureStarted = [&] { ++started; };
    source.start();
    ASSERT_EQ(started, 1);
    ASSERT_TRUE(source.running());
    const auto stereo = collect(source, 8);
    ASSERT_EQ(stereo.size(), 8u * 2048u);
    EXPECT_NEAR(measuredRightLag(stereo, 120), c.rightLag, 1) << c.bearing;
    source.stop();
    EXPECT_FALSE(source.running());
  }
}

TEST(SimulatedSource, StopRaisesItsEventAndIsHarmlessWhenStopped) {
  SimulatedSource source;
  int stopped = 0;
  source.captureStopped = [&] { ++stopped; };
  source.stop();
  EXPECT_EQ(stopped, 0);
  source.start();
  source.stop();
  source.stop();
  EXPECT_EQ(stopped, 1);
  StreamBuffer buffer;
  EXPECT_FALSE(source.nextBuffer(buffer));
}

TEST(SimulatedSource, AQueueTooSmallForAStallCountsTheLossAndKeepsTheTiming) {
  SimulatedSource source;
  source.setQueueSeconds(0.05);
  source.setSpeed(20.0);
  std::uint64_t lostInGaps = 0;
  source.framesDropped = [&](std::uint64_t, std::uint64_t frames) { lostInGaps += frames; };
  source.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the window thread stalls
  const std::uint64_t dropped = source.droppedFrames();
  EXPECT_GT(dropped, 0u);
  // Every frame lost in the stall comes back as silence at its place in the stream.
  StreamBuffer buffer;
  std::uint64_t delivered = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (lostInGaps < dropped && std::chrono::steady_clock::now() < deadline) {
    if (source.nextBuffer(buffer)) {
      delivered += buffer.byteCount() / 4;
    }
  }
  source.stop();
  EXPECT_GE(lostInGaps, dropped);
  EXPECT_GE(delivered, dropped);
}

} // namespace
} // namespace bs
