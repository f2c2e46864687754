#include "analysis/array_direction.h"

#include "tests/support/array_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace bs {
namespace {

constexpr std::int32_t kRate = 48000;
constexpr double kSpeed = 343.0;
constexpr std::size_t kBlock = 16384;

// A distant source at `azimuthDeg` heard by the transducers at `places`: one block of it.
std::vector<std::vector<std::int16_t>> farSource(const std::vector<PlanePoint> &places,
                                                 double azimuthDeg, double snrDb,
                                                 std::uint32_t seed) {
  return test::planeWaveBlock(places, azimuthDeg, snrDb, seed, kRate, kSpeed, kBlock);
}

ArrayGeometry geometryOf(const ArrayLayout &layout) {
  return std::get<ArrayGeometry>(makeArrayGeometry(layout));
}

std::vector<GroupDirection> directionsOf(const ArrayGeometry &geometry,
                                         const std::vector<std::vector<std::int16_t>> &sound,
                                         DirectionMethod method) {
  PairCorrelations dsp(FftPlanning::Estimate);
  ArrayDirection direction(dsp, geometry);
  direction.setMethod(method);
  std::vector<std::span<const std::int16_t>> blocks(sound.begin(), sound.end());
  return direction.run(blocks, {500, kSpeed, kRate});
}

double angleBetween(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

TEST(ArrayDirection, ASquareOfFourFindsEveryAzimuthAllTheWayRound) {
  const ArrayGeometry square = geometryOf({{{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}}, {}});
  for (const auto method : {DirectionMethod::SteeredResponse, DirectionMethod::SteeredPairDelays,
                            DirectionMethod::PairDelays}) {
    for (const double azimuth : {0.0, 37.3, 90.0, 135.0, 181.7, 250.0, 359.6}) {
      SCOPED_TRACE(testing::Message()
                   << "method " << static_cast<int>(method) << ", azimuth " << azimuth);
      const auto found =
          directionsOf(square, farSource(square.transducers, azimuth, 10, 7), method);
      ASSERT_EQ(found.size(), 1U);
      ASSERT_TRUE(found[0].azimuthDeg);
      EXPECT_LT(angleBetween(*found[0].azimuthDeg, azimuth), 0.5) << *found[0].azimuthDeg;
      EXPECT_TRUE(found[0].detected);
      EXPECT_FALSE(found[0].ambiguous);
      // Ten dB of independent noise: the coefficients are near 10 / 11 of full.
      EXPECT_GT(found[0].power, 800.0);
      ASSERT_TRUE(found[0].azimuthSdDeg);
      EXPECT_GT(*found[0].azimuthSdDeg, 0.0);
      EXPECT_LT(*found[0].azimuthSdDeg, 0.5);
    }
  }
}

TEST(ArrayDirection, APairOnALineGivesTheSideInFrontAndSaysItIsTwoSided) {
  // Facing north, the first channel to the west: a source at 30 degrees and its mirror image
  // behind the line at 150 both read 30.
  const ArrayGeometry pair = geometryOf({{{-0.5, 0}, {0.5, 0}}, {}});
  for (const double azimuth : {30.0, 150.0}) {
    const auto found = directionsOf(pair, farSource(pair.transducers, azimuth, 20, 3),
                                    DirectionMethod::SteeredPairDelays);
    ASSERT_TRUE(found[0].azimuthDeg);
    EXPECT_NEAR(*found[0].azimuthDeg, 30.0, 0.2);
    EXPECT_TRUE(found[0].ambiguous);
  }
  // Toward the end of the line the delay changes ever more slowly with the azimuth.
  const auto ahead = directionsOf(pair, farSource(pair.transducers, 10, 20, 5),
                                  DirectionMethod::SteeredPairDelays);
  const auto aside = directionsOf(pair, farSource(pair.transducers, 80, 20, 5),
                                  DirectionMethod::SteeredPairDelays);
  EXPECT_GT(*aside[0].azimuthSdDeg, 3.0 * *ahead[0].azimuthSdDeg);
}

TEST(ArrayDirection, GroupsFindTheirOwnDirectionsAndSilenceFindsNone) {
  const ArrayGeometry groups = geometryOf(
      {{{0, 0}, {0.5, 0}, {0, 0.5}, {100, 0}, {100.5, 0}, {100, 0.5}}, {{1, 2, 3}, {4, 5, 6}}});
  // A far source is at one azimuth from both; the test's sound is a plane wave.
  const auto found = directionsOf(groups, farSource(groups.transducers, 300, 20, 11),
                                  DirectionMethod::SteeredPairDelays);
  ASSERT_EQ(found.size(), 2U);
  for (const GroupDirection &direction : found) {
    ASSERT_TRUE(direction.azimuthDeg);
    EXPECT_LT(angleBetween(*direction.azimuthDeg, 300), 0.5);
  }

  const std::vector<std::vector<std::int16_t>> silence(6, std::vector<std::int16_t>(kBlock, 7));
  const auto none = directionsOf(groups, silence, DirectionMethod::SteeredPairDelays);
  for (const GroupDirection &direction : none) {
    EXPECT_FALSE(direction.azimuthDeg);
    EXPECT_FALSE(direction.detected);
    EXPECT_EQ(direction.power, 0.0);
  }
}

// The grid is kept from block to block: a block of another length, rate or speed of sound
// finds what a fresh array finds.
TEST(ArrayDirection, ANewRateOrBlockLengthFindsWhatAFreshArrayFinds) {
  const ArrayGeometry square = geometryOf({{{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}}, {}});
  const auto sound = farSource(square.transducers, 75.0, 10, 17);
  PairCorrelations dsp(FftPlanning::Estimate);
  ArrayDirection kept(dsp, square);
  for (const auto &[length, inputs] :
       std::vector<std::pair<std::size_t, ArrayInputs>>{{kBlock, {500, kSpeed, kRate}},
                                                        {kBlock / 4, {500, kSpeed, kRate}},
                                                        {kBlock, {500, kSpeed, 2 * kRate}},
                                                        {kBlock, {500, 1500.0, kRate}}}) {
    SCOPED_TRACE(testing::Message() << length << " samples at " << inputs.rate << ", "
                                    << inputs.speedOfSound << " m/s");
    std::vector<std::span<const std::int16_t>> blocks;
    for (const auto &channel : sound) {
      blocks.emplace_back(channel.data(), length);
    }
    PairCorrelations freshDsp(FftPlanning::Estimate);
    ArrayDirection fresh(freshDsp, square);
    const GroupDirection expected = fresh.run(blocks, inputs).front();
    const GroupDirection found = kept.run(blocks, inputs).front();
    EXPECT_EQ(found.azimuthDeg, expected.azimuthDeg);
    EXPECT_EQ(found.azimuthSdDeg, expected.azimuthSdDeg);
    EXPECT_EQ(found.power, expected.power);
  }
}

// A group hundreds of metres wide has too many cells to keep their delays: they are worked
// out as the search goes, to the same direction.
TEST(ArrayDirection, AGroupTooWideToKeepItsGridFindsTheDirection) {
  const ArrayGeometry wide = geometryOf({{{-600, 0}, {600, 0}}, {}});
  for (const double azimuth : {0.3, 179.85}) {
    const auto found = directionsOf(wide, farSource(wide.transducers, azimuth, 20, 19),
                                    DirectionMethod::SteeredPairDelays);
    ASSERT_TRUE(found[0].azimuthDeg);
    // Behind the line reads in front of it.
    EXPECT_NEAR(*found[0].azimuthDeg, azimuth < 90 ? azimuth : 180.0 - azimuth, 1e-3);
  }
}

TEST(ArrayDirection, TheSteeredResponseRoundTheCirclePeaksAtTheDirection) {
  const ArrayGeometry square = geometryOf({{{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}}, {}});
  PairCorrelations dsp(FftPlanning::Estimate);
  ArrayDirection direction(dsp, square);
  std::vector<double> response(360, -1.0);
  direction.steeredResponse(0, response);
  EXPECT_EQ(*std::max_element(response.begin(), response.end()), 0.0);
  const auto sound = farSource(square.transducers, 120.4, 20, 13);
  std::vector<std::span<const std::int16_t>> blocks(sound.begin(), sound.end());
  const GroupDirection found = direction.run(blocks, {500, kSpeed, kRate}).front();
  direction.steeredResponse(0, response);
  const auto best = std::max_element(response.begin(), response.end());
  EXPECT_EQ(best - response.begin(), 120);
  EXPECT_NEAR(*best, found.power, 30.0);
  EXPECT_GE(*std::min_element(response.begin(), response.end()), 0.0);
  // Away from the sound the pairs do not agree.
  EXPECT_LT(response[300], 0.3 * found.power);
}

} // namespace
} // namespace bs
