// The real PortAudio capture path, with an ALSA "file" device standing in for the sound
// board: it plays a prepared raw stereo file into the capture stream.
#include "audio/portaudio_capture.h"
#include "tests/support/alsa_file_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace bs {
namespace {

constexpr int kRightLag = 23;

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
  capture.captureStarted = [&] { ++started; };
  capture.start();
  ASSERT_EQ(started, 1) << capture.lastError();

  std::vector<std::int16_t> captured;
  StreamBuffer buffer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (captured.size() < 44100 * 2 && std::chrono::steady_clock::now() < deadline) {
    if (capture.nextBuffer(buffer)) {
      captured.insert(captured.end(), buffer.samples().begin(), buffer.samples().end());
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  capture.stop();
  ASSERT_GE(captured.size(), 44100u * 2);
  EXPECT_EQ(capture.droppedFrames(), 0u);
  // The device plays the file from its start: the stream is the file, frame for frame.
  EXPECT_TRUE(std::equal(captured.begin(), captured.end(), signal_.begin()));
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
