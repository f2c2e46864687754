#include "session/array_stream_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace bs {
namespace {

constexpr std::int32_t kRate = 48000;
constexpr std::int32_t kBlock = 4096;

// Frames of `stride` channels: a square of four hears one noise at whole delays that put the
// source near 45 degrees (the nearest transducer first), and any channel past the fourth holds
// loud noise of its own that the array must not read.
std::vector<std::int16_t> squareStream(std::size_t frames, std::size_t stride) {
  std::mt19937 random(3);
  std::normal_distribution<double> gauss(0.0, 3000.0);
  // (0,0), (0.5,0), (0.5,0.5), (0,0.5): half a metre is 70 samples, 49 of them along 45 degrees.
  const std::vector<int> lag = {98, 49, 0, 49};
  std::vector<double> source(frames + 128);
  for (double &s : source) {
    s = gauss(random);
  }
  std::vector<std::int16_t> stream(frames * stride);
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t c = 0; c < stride; ++c) {
      const double s = c < 4 ? source[f + 128 - static_cast<std::size_t>(lag[c])] : gauss(random);
      stream[f * stride + c] = static_cast<std::int16_t>(std::lround(s));
    }
  }
  return stream;
}

class Runs final : public ArrayRunListener {
public:
  ArrayInputs arrayInputs() const override { return {300, 343.0, kRate}; }
  std::optional<UtcTime> utcOfFrame(std::int64_t frame) const override {
    return UtcTime{} + std::chrono::milliseconds(frame);
  }
  void arrayDirected(const ArrayRun &run) override { runs.push_back(run); }
  std::vector<ArrayRun> runs;
};

ArrayGeometry square() {
  return std::get<ArrayGeometry>(makeArrayGeometry({{{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}}, {}}));
}

TEST(ArrayStreamAnalysis, BlocksFollowBackToBackWhateverPiecesTheStreamComesIn) {
  constexpr std::size_t kStride = 5;
  const std::size_t frames = 3 * kBlock + 1000; // three blocks and a part of one
  const std::vector<std::int16_t> stream = squareStream(frames, kStride);

  Runs whole;
  ArrayStreamAnalysis once(square(), kBlock, FftPlanning::Estimate, whole);
  once.take(stream, kStride, 0);
  ASSERT_EQ(whole.runs.size(), 3U);
  for (std::size_t b = 0; b < 3; ++b) {
    const ArrayRun &run = whole.runs[b];
    EXPECT_EQ(run.blockEndFrame, static_cast<std::int64_t>((b + 1) * kBlock));
    EXPECT_DOUBLE_EQ(run.timeS, static_cast<double>((b + 1) * kBlock) / kRate);
    ASSERT_EQ(run.utc, UtcTime{} + std::chrono::milliseconds(run.blockEndFrame));
    ASSERT_EQ(run.directions.size(), 1U);
    ASSERT_TRUE(run.directions[0].azimuthDeg);
    EXPECT_NEAR(*run.directions[0].azimuthDeg, 45.0, 3.0);
    EXPECT_TRUE(run.directions[0].detected);
  }

  // Pieces of odd sizes, a lone frame among them, and a stream that was already under way.
  Runs pieces;
  ArrayStreamAnalysis bitByBit(square(), kBlock, FftPlanning::Estimate, pieces);
  std::size_t at = 0;
  for (const std::size_t size : {1000, 1, 333, 7000, 4096, 2000}) {
    const std::size_t n = std::min(size, frames - at);
    bitByBit.take(std::span(stream).subspan(at * kStride, n * kStride), kStride,
                  static_cast<std::int64_t>(at) + 100);
    at += n;
  }
  ASSERT_EQ(at, frames);
  ASSERT_EQ(pieces.runs.size(), 3U);
  for (std::size_t b = 0; b < 3; ++b) {
    EXPECT_EQ(pieces.runs[b].blockEndFrame, whole.runs[b].blockEndFrame + 100);
    EXPECT_EQ(*pieces.runs[b].directions[0].azimuthDeg, *whole.runs[b].directions[0].azimuthDeg);
    EXPECT_EQ(pieces.runs[b].directions[0].power, whole.runs[b].directions[0].power);
  }

  // A restart drops the part block.
  bitByBit.restart(kBlock);
  bitByBit.take(std::span(stream).first((kBlock - 1) * kStride), kStride, 0);
  EXPECT_EQ(pieces.runs.size(), 3U);
}

TEST(ArrayStreamAnalysis, TooFewChannelsInTheStreamAreNotRead) {
  Runs none;
  ArrayStreamAnalysis analysis(square(), kBlock, FftPlanning::Estimate, none);
  const std::vector<std::int16_t> stereo(2 * 2 * kBlock, 100);
  analysis.take(stereo, 2, 0);
  EXPECT_TRUE(none.runs.empty());
}

} // namespace
} // namespace bs
