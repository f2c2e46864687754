#include "kits/audio/frame_queue.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace bs {
namespace {

// Frames whose left sample counts up from `first` and whose right sample is its negative.
std::vector<std::int16_t> frames(int first, int count) {
  std::vector<std::int16_t> samples;
  for (int i = 0; i < count; ++i) {
    samples.push_back(static_cast<std::int16_t>(first + i));
    samples.push_back(static_cast<std::int16_t>(-(first + i)));
  }
  return samples;
}

TEST(FrameQueue, DeliversWholeBuffersInStreamOrder) {
  FrameQueue queue(100);
  std::vector<FrameGap> gaps;
  std::vector<std::int16_t> out(8); // four frames
  queue.push(frames(1, 3));
  EXPECT_FALSE(queue.pop(out, gaps));
  queue.push(frames(4, 6));
  ASSERT_TRUE(queue.pop(out, gaps));
  EXPECT_EQ(out, frames(1, 4));
  ASSERT_TRUE(queue.pop(out, gaps));
  EXPECT_EQ(out, frames(5, 4));
  EXPECT_FALSE(queue.pop(out, gaps));
  EXPECT_TRUE(gaps.empty());
  EXPECT_EQ(queue.droppedFrames(), 0u);
}

TEST(FrameQueue, PutsSilenceWhereFramesWereLostAndSaysWhere) {
  FrameQueue queue(5);
  std::vector<FrameGap> gaps;
  std::vector<std::int16_t> out(20); // ten frames
  queue.push(frames(1, 8));          // frames 6, 7 and 8 do not fit
  EXPECT_EQ(queue.droppedFrames(), 3u);
  EXPECT_FALSE(queue.pop(out, gaps)); // takes frames 1 to 5 and the three silent frames
  queue.push(frames(9, 2));
  ASSERT_TRUE(queue.pop(out, gaps));
  std::vector<std::int16_t> expected = frames(1, 5);
  expected.insert(expected.end(), 6, 0);
  const auto after = frames(9, 2);
  expected.insert(expected.end(), after.begin(), after.end());
  EXPECT_EQ(out, expected);
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].atFrame, 5u);
  EXPECT_EQ(gaps[0].frames, 3u);
}

} // namespace
} // namespace bs
