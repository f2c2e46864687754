#include "audio/frame_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <random>
#include <thread>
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

TEST(FrameQueue, KeepsTheChannelsOfEachFrameTogetherThroughALoss) {
  // Four channels, frame f holding f * 10 + channel; frames lost past the queue's room come
  // back as whole silent frames, never as a frame split across channels.
  constexpr std::size_t kChannels = 4;
  const auto fourChannels = [](int first, int count) {
    std::vector<std::int16_t> samples;
    for (int f = first; f < first + count; ++f) {
      for (int c = 0; c < static_cast<int>(kChannels); ++c) {
        samples.push_back(static_cast<std::int16_t>(f * 10 + c + 1));
      }
    }
    return samples;
  };
  FrameQueue queue(6, kChannels);
  EXPECT_EQ(queue.channels(), kChannels);
  std::vector<FrameGap> gaps;
  std::vector<std::int16_t> out(3 * kChannels + 1); // three frames and a stray sample
  auto pushed = fourChannels(0, 8);                 // frames 6 and 7 do not fit
  pushed.push_back(99);                             // half a frame is no frame
  queue.push(pushed);
  EXPECT_EQ(queue.droppedFrames(), 2u);
  ASSERT_TRUE(queue.pop(out, gaps));
  EXPECT_EQ(std::vector(out.begin(), out.end() - 1), fourChannels(0, 3));
  queue.push(fourChannels(8, 2));
  ASSERT_TRUE(queue.pop(out, gaps));
  EXPECT_EQ(std::vector(out.begin(), out.end() - 1), fourChannels(3, 3));
  ASSERT_TRUE(queue.pop(out, gaps));
  auto expected = std::vector<std::int16_t>(2 * kChannels, 0);
  const auto after = fourChannels(8, 1);
  expected.insert(expected.end(), after.begin(), after.end());
  EXPECT_EQ(std::vector(out.begin(), out.end() - 1), expected);
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].atFrame, 6u);
  EXPECT_EQ(gaps[0].frames, 2u);
}

TEST(FrameQueue, AcrossTwoThreadsEveryFrameIsInItsPlaceOrALossReportedThere) {
  // The audio thread pushes a counting stream in uneven pieces while the window thread takes
  // buffers at an uneven pace and stalls once, so the queue runs full. Every frame the window
  // thread reads is either the frame produced at that place in the stream or silence inside
  // a gap reported for that place; the gaps add up to the count of dropped frames.
  constexpr std::uint64_t kFrames = 600000;
  constexpr std::size_t kBufferFrames = 256;
  const auto expectedLeft = [](std::uint64_t frame) {
    return static_cast<std::int16_t>(frame % 32767 + 1); // never 0, so silence stands out
  };
  constexpr std::size_t kCapacity = 2048;
  FrameQueue queue(kCapacity);
  std::atomic<std::uint64_t> offered{0};
  std::atomic<bool> produced{false};
  std::thread producer([&] {
    std::minstd_rand random(7);
    std::vector<std::int16_t> piece;
    for (std::uint64_t frame = 0; frame < kFrames;) {
      const std::uint64_t count = std::min<std::uint64_t>(1 + random() % 700, kFrames - frame);
      piece.clear();
      for (std::uint64_t i = 0; i < count; ++i) {
        piece.push_back(expectedLeft(frame + i));
        piece.push_back(static_cast<std::int16_t>(-expectedLeft(frame + i)));
      }
      queue.push(piece);
      frame += count;
      offered = frame;
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 100));
    }
    produced = true;
  });

  std::minstd_rand random(11);
  std::vector<std::int16_t> out(2 * kBufferFrames);
  std::vector<FrameGap> gaps;
  std::uint64_t position = 0;
  std::size_t gapIndex = 0;
  std::uint64_t silentFrames = 0;
  std::uint64_t misplaced = 0;
  bool stalled = false;
  const auto readAll = [&] {
    while (queue.pop(out, gaps)) {
      // Once, the window thread stalls for long enough that the queue must overflow.
      if (!stalled && position >= kFrames / 3) {
        stalled = true;
        while (offered < position + 4 * kCapacity) {
          std::this_thread::yield();
        }
      }
      for (std::size_t f = 0; f < kBufferFrames; ++f, ++position) {
        while (gapIndex < gaps.size() &&
               position >= gaps[gapIndex].atFrame + gaps[gapIndex].frames) {
          ++gapIndex;
        }
        const bool inGap = gapIndex < gaps.size() && position >= gaps[gapIndex].atFrame;
        const std::int16_t left = inGap ? 0 : expectedLeft(position);
        silentFrames += inGap ? 1 : 0;
        misplaced += out[2 * f] == left && out[2 * f + 1] == -left ? 0 : 1;
      }
      if (random() % 64 == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
      }
    }
  };
  while (!produced) {
    readAll();
    std::this_thread::yield();
  }
  producer.join();
  readAll();

  EXPECT_EQ(misplaced, 0u);
  std::uint64_t lostInGaps = 0;
  for (const FrameGap &gap : gaps) {
    lostInGaps += gap.frames;
  }
  EXPECT_EQ(lostInGaps, queue.droppedFrames());
  // The stream keeps its length: what is left over is less than one buffer.
  EXPECT_EQ(position / kBufferFrames, kFrames / kBufferFrames);
  EXPECT_LE(silentFrames, lostInGaps);
  EXPECT_GT(lostInGaps, 0u);
}

} // namespace
} // namespace bs
