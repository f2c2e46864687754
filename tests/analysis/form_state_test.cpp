#include "analysis/form_state.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace bs {
namespace {

bool allZero(const std::vector<std::int16_t> &block) {
  return std::all_of(block.begin(), block.end(), [](std::int16_t s) { return s == 0; });
}

TEST(FormState, StartsWithItsStartUpValues) {
  const FormState state;
  EXPECT_EQ(state.blockLen, 16384);
  EXPECT_EQ(state.formRate, 44100);
  EXPECT_EQ(state.leftBlock.size(), 16384u);
  EXPECT_EQ(state.rightBlock.size(), 16384u);
  EXPECT_TRUE(allZero(state.leftBlock));
  EXPECT_TRUE(allZero(state.rightBlock));
  EXPECT_EQ(state.blockFill, 0);
  EXPECT_FALSE(state.correlating);
  EXPECT_EQ(state.delayMs, 0.0);
  EXPECT_EQ(state.meanPower[0], 0.0);
  EXPECT_EQ(state.meanPower[1], 0.0);
}

TEST(FormState, RestartingTheBlockDiscardsWhatWasStored) {
  FormState state;
  state.leftBlock[3] = 7;
  state.rightBlock[5] = -7;
  state.blockFill = 6;
  state.correlating = true;
  state.restartBlock(8192);
  EXPECT_EQ(state.blockLen, 8192);
  EXPECT_EQ(state.leftBlock.size(), 8192u);
  EXPECT_EQ(state.rightBlock.size(), 8192u);
  EXPECT_TRUE(allZero(state.leftBlock));
  EXPECT_TRUE(allZero(state.rightBlock));
  EXPECT_EQ(state.blockFill, 0);
  EXPECT_FALSE(state.correlating);
}

TEST(AveragingCoefficient, IsHundredOverTimeTimesRate) {
  EXPECT_DOUBLE_EQ(averagingCoefficient(10, 44100), 100.0 / 441000.0);
  EXPECT_DOUBLE_EQ(averagingCoefficient(1, 44100), 100.0 / 44100.0);
  // No overflow where the 32-bit product would wrap, and no division by zero.
  EXPECT_DOUBLE_EQ(averagingCoefficient(100000, 96000), 100.0 / 9600000000.0);
  EXPECT_DOUBLE_EQ(averagingCoefficient(0, 44100), 100.0 / 44100.0);
}

} // namespace
} // namespace bs
