// The real PortAudio capture path, with an ALSA "file" device standing in for the sound
// board: it plays a prepared raw file of stereo or four-channel frames into the capture
// stream.
#include "audio/portaudio_capture.h"
#include "tests/support/alsa_file_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace bs {
namespace {

constexpr int kRightLag = 23;

// A second of the stream, buffer by buffer, from a capture it starts. The device delivers as
// fast as it is read, so the queue runs full soon after: frames lost then, past the second
// taken, are no fault of the capture. None within it may be lost.
std::vector<std::int16_t> captureASecond(PortAudioCapture &capture, std::size_t channels) {
  std::uint64_t firstLost = UINT64_MAX;
  capture.framesDropped = [&](std::uint64_t atFrame, std::uint64_t) {
    firstLost = std::min(firstLost, atFrame);
  };
  capture.start();
  EXPECT_TRUE(capture.running()) << capture.lastError();
  std::vector<std::int16_t> captured;
  StreamBuffer buffer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (captured.size() < 44100 * channels && std::chrono::steady_clock::now() < deadline) {
    if (capture.nextBuffer(buffer)) {
      EXPECT_EQ(buffer.byteCount(), 1024 * 2 * channels);
      captured.insert(captured.end(), buffer.samples().begin(), buffer.samples().end());
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  capture.stop();
  EXPECT_GE(firstLost, captured.size() / channels);
  return captured;
}

class AlsaCapture : public ::testing::Test {
protected:
  std::vector<std::int16_t> signal_ = test::delayedNoise(44100 * 4, kRightLag);
  test::AlsaFileDevice device_{signal_};
};

TEST_F(AlsaCapture, IsListedAndCapturedByteForByteInStereo) {
  const auto device = findInputDevice(test::AlsaFileDevice::kName);
  ASSERT_TRUE(device.has_value());
  PortAudioCapture capture(device);
  int started = 0;
  capture.captureStarted = [&] {
    ++started;
    EXPECT_EQ(capture.waveFormat(), (WaveFormat{44100, 2, 16}));
    EXPECT_EQ(capture.bufferSize(), 4096);
  };
  const auto captured = captureASecond(capture, 2);
  EXPECT_EQ(started, 1);
  ASSERT_GE(captured.size(), 44100u * 2);
  // The device plays the file from its start: the stream is the file, frame for frame.
  EXPECT_TRUE(std::equal(captured.begin(), captured.end(), signal_.begin()));
}

// A board of four inputs: an array of four takes every channel as the board gives it, and
// one of more is refused in words that name the board and both counts.
class FourChannelCapture : public ::testing::Test {
protected:
  std::vector<std::int16_t> signal_ = test::channelNoise(44100 * 4, 4);
  test::AlsaFileDevice device_{signal_, 4};
};

TEST_F(FourChannelCapture, TakesEveryChannelByteForByte) {
  const auto device = findInputDevice(test::AlsaFileDevice::kName);
  ASSERT_TRUE(device.has_value());
  EXPECT_EQ(device->inputChannels, 4);
  PortAudioCapture capture(device);
  capture.setChannels(4);
  EXPECT_EQ(capture.channels(), 4);
  capture.captureStarted = [&] {
    EXPECT_EQ(capture.waveFormat(), (WaveFormat{44100, 4, 16}));
    EXPECT_EQ(capture.bufferSize(), 1024 * 2 * 4);
    // A change asked for while capture runs waits for the next start.
    capture.setChannels(2);
    EXPECT_EQ(capture.channels(), 4);
  };
  const auto captured = captureASecond(capture, 4);
  ASSERT_GE(captured.size(), 44100u * 4);
  EXPECT_TRUE(std::equal(captured.begin(), captured.end(), signal_.begin()));
  EXPECT_EQ(capture.channels(), 2);
}

TEST_F(FourChannelCapture, MoreChannelsThanTheBoardHasAreRefusedWithBothCounts) {
  struct Case {
    std::int16_t channels;
    std::string error;
  };
  for (const Case &c : {Case{8, "bscapture has 4 input channels; the array needs 8"},
                        Case{1, "capture takes 2 to 8 channels, not 1"},
                        Case{9, "capture takes 2 to 8 channels, not 9"}}) {
    PortAudioCapture capture(findInputDevice(test::AlsaFileDevice::kName));
    capture.setChannels(c.channels);
    bool started = false;
    capture.captureStarted = [&] { started = true; };
    capture.start();
    EXPECT_FALSE(started);
    EXPECT_FALSE(capture.running());
    EXPECT_EQ(capture.lastError(), c.error);
  }
}

TEST(PortAudioCapture, ABoardOfOneInputIsHeardOnBothSidesOfAPair) {
  const auto mono = test::channelNoise(44100 * 4, 1);
  test::AlsaFileDevice board(mono, 1);
  const auto device = findInputDevice(test::AlsaFileDevice::kName);
  ASSERT_TRUE(device.has_value());
  EXPECT_EQ(device->inputChannels, 1);
  PortAudioCapture capture(device);
  const auto captured = captureASecond(capture, 2);
  ASSERT_GE(captured.size(), 44100u * 2);
  bool doubled = true;
  for (std::size_t f = 0; f < captured.size() / 2; ++f) {
    doubled = doubled && captured[2 * f] == mono[f] && captured[2 * f + 1] == mono[f];
  }
  EXPECT_TRUE(doubled);
}

TEST(PortAudioCapture, AMissingDeviceGivesAReasonAndNoStart) {
  InputDeviceInfo missing{4242, "no such board", 2, false};
  PortAudioCapture capture(missing);
  bool started = false;
  capture.captureStarted = [&] { started = true; };
  capture.start();
  EXPECT_FALSE(started);
  EXPECT_FALSE(capture.running());
  EXPECT_FALSE(capture.lastError().empty());
}

} // namespace
} // namespace bs
