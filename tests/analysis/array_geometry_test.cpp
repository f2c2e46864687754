#include "analysis/array_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace bs {
namespace {

std::string faultOf(const ArrayLayout &layout) {
  const auto made = makeArrayGeometry(layout);
  return std::holds_alternative<std::string>(made) ? std::get<std::string>(made) : "(works)";
}

TEST(ArrayGeometry, RefusesWhatCannotWorkWithTheReason) {
  const std::vector<PlanePoint> square = {{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}};
  const struct {
    ArrayLayout layout;
    std::string fault;
  } cases[] = {
      {{{}, {}}, "it gives 0 transducers; an array takes 2 to 8"},
      {{{{1, 1}}, {}}, "it gives 1 transducer; an array takes 2 to 8"},
      {{std::vector<PlanePoint>(9, PlanePoint{}), {}}, "it gives 9 transducers"},
      {{{{0, 0}, {1, 0}, {0.0005, 0}}, {}},
       "transducers 1 and 3 are less than 1 mm apart, at one place for any sound"},
      {{square, {{1, 2}}}, "it gives one group"},
      {{square, {{1, 2}, {3}}}, "group 2 holds 1 transducer; a group needs two or more"},
      {{square, {{1, 2}, {2, 3, 4}}}, "groups 1 and 2 both hold channel 2"},
      {{square, {{1, 1}, {3, 4}}}, "group 1 names channel 1 twice"},
      {{square, {{1, 2}, {3, 5}}}, "group 2 names channel 5, and the array has 4 transducers"},
      {{square, {{1, 2}, {3, 4}, {}}}, "group 3 holds 0 transducers"},
      {{{{0, 0}, {1, 0}, {50, 0}, {51, 0}, {52, 0}}, {{1, 2}, {3, 4}}},
       "transducer 5 is in no group"},
  };
  for (const auto &c : cases) {
    EXPECT_NE(faultOf(c.layout).find(c.fault), std::string::npos)
        << "wanted: " << c.fault << "\ngot: " << faultOf(c.layout);
  }
}

TEST(ArrayGeometry, GroupsHaveTheirCentresLinesAndFronts) {
  // Two pairs 100 m apart facing north, the second wired the other way round, and a square.
  const auto pairs = makeArrayGeometry({{{-1, 0}, {1, 0}, {101, 0}, {99, 0}}, {{1, 2}, {3, 4}}});
  ASSERT_TRUE(std::holds_alternative<ArrayGeometry>(pairs));
  const ArrayGeometry &two = std::get<ArrayGeometry>(pairs);
  EXPECT_TRUE(two.grouped);
  ASSERT_EQ(two.groups.size(), 2U);
  EXPECT_EQ(two.groups[1].channels, (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(two.groups[1].centre, (PlanePoint{100, 0}));
  EXPECT_TRUE(two.groups[0].onOneLine);
  // The first channel on the left: facing north for the first, south for the second.
  EXPECT_NEAR(two.groups[0].facingDeg, 0.0, 1e-9);
  EXPECT_NEAR(two.groups[1].facingDeg, 180.0, 1e-9);

  const auto square = makeArrayGeometry({{{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}}, {}});
  ASSERT_TRUE(std::holds_alternative<ArrayGeometry>(square));
  const ArrayGeometry &four = std::get<ArrayGeometry>(square);
  EXPECT_FALSE(four.grouped);
  ASSERT_EQ(four.groups.size(), 1U);
  EXPECT_FALSE(four.groups[0].onOneLine);
  EXPECT_EQ(four.groups[0].centre, (PlanePoint{0.25, 0.25}));

  // Three on a line running north-east, the first in the middle: it faces north-west.
  const auto line = makeArrayGeometry({{{0, 0}, {1, 1}, {-2, -2}}, {}});
  ASSERT_TRUE(std::holds_alternative<ArrayGeometry>(line));
  EXPECT_TRUE(std::get<ArrayGeometry>(line).groups[0].onOneLine);
  EXPECT_NEAR(std::get<ArrayGeometry>(line).groups[0].facingDeg, 315.0, 1e-9);
  // Off the line by more than a thousandth of its length, it is a plane array.
  const auto bent = makeArrayGeometry({{{0, 0}, {1, 0}, {2, 0.01}}, {}});
  EXPECT_FALSE(std::get<ArrayGeometry>(bent).groups[0].onOneLine);
}

TEST(ArrayGeometry, CompassAzimuthsRunClockwiseFromPlusY) {
  const struct {
    PlanePoint direction;
    double azimuth;
  } cases[] = {{{0, 1}, 0}, {{1, 0}, 90}, {{0, -1}, 180}, {{-1, 0}, 270}, {{-1, 1}, 315}};
  for (const auto &c : cases) {
    EXPECT_NEAR(compassAzimuth(c.direction), c.azimuth, 1e-12);
    const PlanePoint back = compassVector(c.azimuth);
    EXPECT_NEAR(compassAzimuth(back), c.azimuth, 1e-12);
  }
  EXPECT_EQ(wrapDegrees(-1e-17), 0.0);
  EXPECT_EQ(wrapDegrees(-90), 270.0);
  EXPECT_EQ(wrapDegrees(720.5), 0.5);
}

TEST(ArrayGeometry, ASoundMustHaveAChannelForEachTransducer) {
  const auto made = makeArrayGeometry({{{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}}, {}});
  const ArrayGeometry &geometry = std::get<ArrayGeometry>(made);
  EXPECT_EQ(channelShortage(geometry, 4), std::nullopt);
  EXPECT_EQ(channelShortage(geometry, 6), std::nullopt);
  EXPECT_EQ(channelShortage(geometry, 2), "the array has 4 transducers and the sound only 2 "
                                          "channels");
  EXPECT_EQ(channelShortage(geometry, 1), "the array has 4 transducers and the sound only 1 "
                                          "channel");
}

TEST(ArrayGeometry, ASimulatedSourceIsBeyondTheGroupsAndTheirNearField) {
  const auto geometryOf = [](ArrayLayout layout) {
    return std::get<ArrayGeometry>(makeArrayGeometry(layout));
  };
  const struct {
    ArrayLayout layout;
    std::int32_t rate;
    double range;
  } cases[] = {
      // Small: the shortest range.
      {{{{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}}, {}}, 48000, 50.0},
      // A line of 2 m: its near field, 2 * 2 * 44100 / (2 * 343) m.
      {{{{0, 0}, {1, 0}, {2, 0}}, {}}, 44100, 4.0 * 44100 / 686.0},
      // Two pairs 100 m apart: three times the width of the whole array.
      {{{{-1, 0}, {1, 0}, {99, 0}, {101, 0}}, {{1, 2}, {3, 4}}}, 48000, 306.0},
  };
  for (const auto &c : cases) {
    const ArrayGeometry geometry = geometryOf(c.layout);
    EXPECT_NEAR(simulatedRangeM(geometry, c.rate, 343.0), c.range, 1e-9);
    const SourcePath path = simulatedSourcePath(geometry, c.rate, 343.0, 90.0, 0.0);
    EXPECT_NEAR(planeDistance(placeOnPath(path, 1.0), arrayCentre(geometry)), c.range, 1e-9);
  }
}

} // namespace
} // namespace bs
