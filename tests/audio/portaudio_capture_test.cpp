// The real PortAudio capture path, with an ALSA "file" device standing in for the sound
// board: it plays a prepared raw stereo file into the capture stream.
#include "kits/audio/portaudio_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

namespace bs {
namespace {

namespace fs = std::filesystem;

constexpr int kRightLag = 23;

// Stereo noise in which the right channel is the left one `kRightLag` samples later.
std::vector<std::int16_t> delayedNoise(std::size_t frames) {
  std::mt19937 generator(5);
  std::normal_distribution<double> normal(0.0, 4000.0);
  std::vector<double> source(frames + kRightLag);
  for (auto &s : source) {
    s = std::clamp(normal(generator), -32768.0, 32767.0);
  }
  std::vector<std::int16_t> stereo(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    stereo[2 * i] = static_cast<std::int16_t>(source[i + kRightLag]);
    stereo[2 * i + 1] = static_cast<std::int16_t>(source[i]);
  }
  return stereo;
}

class AlsaFileDevice : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("bs-alsa-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    signal_ = delayedNoise(44100 * 4);
    std::ofstream(dir_ / "in.raw", std::ios::binary)
        .write(reinterpret_cast<const char *>(signal_.data()),
               static_cast<std::streamsize>(signal_.size() * 2));
    std::ofstream config(dir_ / "asound.conf");
    config << "pcm.null { type null }\n"
           << "pcm.bscapture {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n"
           << "  infile \"" << (dir_ / "in.raw").string() << "\"\n  format \"raw\"\n}\n"
           << "pcm.!default bscapture\n";
    config.close();
    ::setenv("ALSA_CONFIG_PATH", (dir_ / "asound.conf").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ALSA_CONFIG_PATH");
    fs::remove_all(dir_);
  }

  fs::path dir_;
  std::vector<std::int16_t> signal_;
};

TEST_F(AlsaFileDevice, IsListedAndCapturedByteForByteInStereo) {
  const auto device = findInputDevice("bscapture");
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
