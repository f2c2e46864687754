#include "base/rounding.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

namespace bs {
namespace {

struct RoundCase {
  double value;
  double expected;
};

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  const RoundCase cases[] = {{0.5, 0},     {1.5, 2},     {2.5, 2},   {-0.5, -0},
                             {-1.5, -2},   {-2.5, -2},   {0.49, 0},  {0.51, 1},
                             {371.5, 372}, {372.5, 372}, {-3.7, -4}, {1e15 + 0.5, 1e15}};
  for (const auto &c : cases) {
    EXPECT_EQ(roundHalfEven(c.value), c.expected) << c.value;
  }
}

TEST(RoundHalfEven, KeepsToNearestWhateverTheCurrentMode) {
  const int before = std::fegetround();
  std::fesetround(FE_UPWARD);
  EXPECT_EQ(roundHalfEven(2.5), 2.0);
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  std::fesetround(before);
}

TEST(RoundToWidth, SaturatesAtTheEndsOfTheWidth) {
  EXPECT_EQ(roundToInt16(32766.5), 32766);
  EXPECT_EQ(roundToInt16(32767.5), 32767);
  EXPECT_EQ(roundToInt16(1e9), 32767);
  EXPECT_EQ(roundToInt16(-32768.5), -32768);
  EXPECT_EQ(roundToInt16(-1e9), -32768);
  EXPECT_EQ(roundToInt16(std::numeric_limits<double>::infinity()), 32767);
  EXPECT_EQ(roundToInt16(std::nan("")), 0);
  EXPECT_EQ(roundToInt32(2147483646.5), 2147483646);
  EXPECT_EQ(roundToInt32(3e9), 2147483647);
  EXPECT_EQ(roundToInt32(-3e9), -2147483647 - 1);
  EXPECT_EQ(roundToInt32(-1.5), -2);
}

} // namespace
} // namespace bs
