#include "audio/sndfile_wave_player.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace bs {
namespace {

namespace fs = std::filesystem;

class WavePlayerTest : public testing::Test {
protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() /
        ("bs_player_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that was killed leaves its folder behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes interleaved samples given in full-scale doubles (-1 to 1) with libsndfile.
  std::string write(const std::string &name, int format, int channels, int rate,
                    const std::vector<double> &samples) {
    const std::string path = (dir_ / name).string();
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_writef_double(file, samples.data(), static_cast<sf_count_t>(samples.size()) / channels);
    sf_close(file);
    return path;
  }

  // Plays the whole file and returns the samples delivered.
  static std::vector<std::int16_t> playAll(SndfileWavePlayer &player,
                                           std::vector<std::size_t> *sizes = nullptr) {
    std::vector<std::int16_t> all;
    StreamBuffer buffer;
    while (player.nextBuffer(buffer)) {
      all.insert(all.end(), buffer.samples().begin(), buffer.samples().end());
      if (sizes) {
        sizes->push_back(buffer.byteCount());
      }
    }
    return all;
  }

  fs::path dir_;
};

constexpr double kStep = 1.0 / 32768.0; // one 16-bit step at full scale

TEST_F(WavePlayerTest, AnyChannelCountAndSampleFormatComesOutAsSixteenBitStereo) {
  struct Case {
    const char *name;
    int format;
    int channels;
    std::vector<double> written;
    std::vector<std::int16_t> expected;
  };
  const Case cases[] = {
      {"stereo16.wav",
       SF_FORMAT_WAV | SF_FORMAT_PCM_16,
       2,
       {1000 * kStep, -2000 * kStep, -1.0, 0.0},
       {1000, -2000, -32768, 0}},
      {"mono16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, {7 * kStep, -9 * kStep}, {7, 7, -9, -9}},
      {"three24.wav",
       SF_FORMAT_WAV | SF_FORMAT_PCM_24,
       3,
       {300 * kStep, -400 * kStep, 0.5, 12 * kStep, 13 * kStep, 14 * kStep},
       {300, -400, 12, 13}},
      {"stereo8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, {0.5, -0.5}, {16384, -16384}},
      {"stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, {5 * kStep, 6 * kStep}, {5, 6}},
      {"stereo.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, {-5 * kStep, 6 * kStep}, {-5, 6}},
      // Floating point: 1.0 is full scale, halves round to even, beyond full scale clips.
      {"float.wav",
       SF_FORMAT_WAV | SF_FORMAT_FLOAT,
       2,
       {-0.25, 2.5 * kStep, 3.5 * kStep, 1.5, -1.5, -1.0},
       {-8192, 2, 4, 32767, -32768, -32768}},
      {"double.wav",
       SF_FORMAT_WAV | SF_FORMAT_DOUBLE,
       1,
       {0.5, -0.5 * kStep},
       {16384, 16384, 0, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SndfileWavePlayer player;
    player.setFileName(write(c.name, c.format, c.channels, 22050, c.written));
    EXPECT_EQ(player.mode(), c.channels == 1 ? ChannelMode::Mono : ChannelMode::Stereo);
    EXPECT_EQ(player.sampleRate(), 22050);
    ASSERT_TRUE(player.start()) << player.lastError();
    EXPECT_TRUE(player.playing());
    EXPECT_EQ(playAll(player), c.expected);
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(player.lastError(), "");
  }
}

TEST_F(WavePlayerTest, DeliversFullBuffersOfWholeFramesAndCountsThem) {
  std::vector<double> samples(2 * 2500);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<double>(i % 1000) * kStep;
  }
  SndfileWavePlayer player;
  player.setFileName(write("long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, samples));
  ASSERT_TRUE(player.start());
  std::vector<std::size_t> sizes;
  const auto played = playAll(player, &sizes);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{4096, 4096, 452 * 4}));
  EXPECT_EQ(player.framesPlayed(), 2500);
  ASSERT_EQ(played.size(), samples.size());
  EXPECT_EQ(played[4999], 999);

  // A second start plays the file again from its beginning.
  ASSERT_TRUE(player.start());
  EXPECT_EQ(player.framesPlayed(), 0);
  EXPECT_EQ(playAll(player), played);
}

TEST_F(WavePlayerTest, AFileOfManyChannelsGivesItsFirstTwoFrameByFrame) {
  // A thousand channels are read a few hundred frames at a time; no frame may be lost or
  // shifted where one run of reads ends and the next begins.
  constexpr int kChannels = 1000;
  constexpr int kFrames = 700;
  std::vector<double> samples(static_cast<std::size_t>(kChannels) * kFrames, 0.25);
  std::vector<std::int16_t> expected;
  for (int f = 0; f < kFrames; ++f) {
    samples[static_cast<std::size_t>(f) * kChannels] = f * kStep;
    samples[static_cast<std::size_t>(f) * kChannels + 1] = -f * kStep;
    expected.push_back(static_cast<std::int16_t>(f));
    expected.push_back(static_cast<std::int16_t>(-f));
  }
  for (const int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_FLOAT}) {
    SCOPED_TRACE(format);
    SndfileWavePlayer player;
    player.setFileName(write("wide.wav", format, kChannels, 8000, samples));
    ASSERT_TRUE(player.start()) << player.lastError();
    EXPECT_EQ(playAll(player), expected);
    EXPECT_EQ(player.lastError(), "");
  }
}

TEST_F(WavePlayerTest, EveryChannelOfEachBufferIsKeptForAnArray) {
  // Each sample tells its frame and channel; the frames run over several reads ahead.
  constexpr int kFrames = 40000;
  for (const int channels : {1, 2, 4}) {
    SCOPED_TRACE(channels);
    std::vector<double> samples;
    for (int f = 0; f < kFrames; ++f) {
      for (int c = 0; c < channels; ++c) {
        samples.push_back(((f % 4000) * 8 + c) * kStep);
      }
    }
    SndfileWavePlayer player;
    player.setFileName(
        write("many.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, 8000, samples));
    player.keepAllChannels(true);
    ASSERT_TRUE(player.start()) << player.lastError();
    EXPECT_EQ(player.channels(), channels);
    StreamBuffer buffer;
    std::vector<std::int16_t> all, stereo;
    while (player.nextBuffer(buffer)) {
      const auto kept = player.allChannels();
      ASSERT_EQ(kept.size(), buffer.samples().size() / 2 * static_cast<std::size_t>(channels));
      all.insert(all.end(), kept.begin(), kept.end());
      stereo.insert(stereo.end(), buffer.samples().begin(), buffer.samples().end());
    }
    ASSERT_EQ(all.size(), samples.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      ASSERT_EQ(all[i], static_cast<std::int16_t>(std::lround(samples[i] / kStep))) << i;
    }
    // The stereo buffers are what they are without the channels kept.
    SndfileWavePlayer plain;
    plain.setFileName(player.fileName());
    ASSERT_TRUE(plain.start());
    EXPECT_EQ(playAll(plain), stereo);
    EXPECT_TRUE(plain.allChannels().empty());
  }
}

// A RIFF WAVE header of 16-bit PCM with `dataBytes` as its data length, and the samples.
std::string waveBytes(int channels, int rate, std::uint32_t dataBytes, std::size_t bytesHeld) {
  const auto le = [](std::uint32_t value, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
      bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
  };
  const auto align = static_cast<std::uint32_t>(channels * 2);
  return "RIFF" + le(36 + dataBytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
         le(static_cast<std::uint32_t>(channels), 2) + le(static_cast<std::uint32_t>(rate), 4) +
         le(static_cast<std::uint32_t>(rate) * align, 4) + le(align, 2) + le(16, 2) + "data" +
         le(dataBytes, 4) + std::string(bytesHeld, '\x01');
}

TEST_F(WavePlayerTest, ABroadcastWaveSaysWhenItStartsAndAPlainOneDoesNot) {
  const std::vector<double> silence(2 * 100, 0.0);
  const std::string plain = write("plain.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 8000, silence);
  const std::string path = (dir_ / "bext.wav").string();
  SF_INFO info{};
  info.channels = 2;
  info.samplerate = 8000;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  SF_BROADCAST_INFO bext{};
  std::memcpy(bext.origination_date, "2026-12-16", 10);
  std::memcpy(bext.origination_time, "12:34:56", 8);
  ASSERT_EQ(sf_command(file, SFC_SET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
  sf_writef_double(file, silence.data(), 100);
  sf_close(file);

  SndfileWavePlayer player;
  player.setFileName(path);
  ASSERT_TRUE(player.start()) << player.lastError();
  const std::optional<LocalTime> start = player.statedStart();
  ASSERT_TRUE(start);
  EXPECT_EQ(start->year, 2026);
  EXPECT_EQ(start->day, 16);
  EXPECT_EQ(start->second, 56);
  player.setFileName(plain);
  ASSERT_TRUE(player.start()) << player.lastError();
  EXPECT_FALSE(player.statedStart());
}

TEST_F(WavePlayerTest, AFileThatCannotBePlayedSaysWhyInPlainWords) {
  const std::string text = (dir_ / "notes.wav").string();
  std::ofstream(text) << "these are not samples\n";
  const std::string empty = (dir_ / "empty.wav").string();
  std::ofstream{empty};
  const std::string rateZero = (dir_ / "rate0.wav").string();
  std::ofstream(rateZero) << waveBytes(2, 0, 400, 400);
  const std::string fifo = (dir_ / "pipe.wav").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char *reason;
  };
  for (const Case &c : {
           Case{(dir_ / "missing.wav").string(), "No such file or directory"},
           Case{text, "it is not a sound file in a format this program reads"},
           Case{empty, "it is not a sound file in a format this program reads"},
           Case{rateZero, "the file is damaged or incomplete"},
           Case{dir_.string(), "it is a folder, not a regular file"},
           Case{fifo, "it is a named pipe (FIFO), not a regular file"},
           Case{"/dev/zero", "it is a device, not a regular file"},
       }) {
    SCOPED_TRACE(c.path);
    // A player that waits on the pipe is released by a writer after a while, so the test
    // fails rather than hangs.
    auto refused = std::async(std::launch::async, [&c] {
      SndfileWavePlayer player;
      player.setFileName(c.path);
      const std::int32_t rate = player.sampleRate();
      const bool started = player.start();
      StreamBuffer buffer;
      return std::tuple(rate, started, player.playing(), player.nextBuffer(buffer),
                        player.lastError());
    });
    if (refused.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
      ADD_FAILURE() << "the player waits on " << c.path;
      for (int i = 0; i < 2; ++i) {
        close(open(c.path.c_str(), O_WRONLY));
      }
    }
    const auto [rate, started, playing, delivered, reason] = refused.get();
    EXPECT_EQ(rate, 0);
    EXPECT_FALSE(started);
    EXPECT_FALSE(playing);
    EXPECT_FALSE(delivered);
    EXPECT_EQ(reason, c.reason);
  }
}

TEST_F(WavePlayerTest, AReadingErrorEndsThePlayWithItsReasonAfterWhatWasRead) {
  std::vector<double> samples(2 * 200000);
  std::uint32_t state = 1;
  for (auto &s : samples) {
    state = state * 1103515245u + 12345u;
    s = static_cast<double>(static_cast<std::int32_t>(state >> 16) % 8000) * kStep;
  }
  const std::string path =
      write("damaged.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, samples);
  {
    // Overwrite a stretch in the middle of the compressed frames.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(fs::file_size(path) / 2));
    const std::string garbage(20000, '\x55');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  SndfileWavePlayer player;
  player.setFileName(path);
  ASSERT_TRUE(player.start()) << player.lastError();
  const auto played = playAll(player);
  EXPECT_GT(played.size(), 0u);
  EXPECT_LT(played.size(), samples.size());
  EXPECT_FALSE(player.playing());
  EXPECT_NE(player.lastError().find("reading failed after"), std::string::npos)
      << player.lastError();
}

TEST_F(WavePlayerTest, AFileCutShortPlaysWhatItHoldsAndSaysSo) {
  struct Case {
    const char *name;
    std::string bytes;
    std::int64_t frames;
    const char *reason;
  };
  const Case cases[] = {
      {"whole", waveBytes(2, 44100, 4 * 3000, 4 * 3000), 3000, ""},
      {"cut after 1999.5 frames", waveBytes(2, 44100, 4 * 3000, 4 * 1999 + 2), 1999,
       "the file ends after 1999 of 3000 frames"},
      {"mono, cut", waveBytes(1, 8000, 2 * 8000, 2 * 100), 100,
       "the file ends after 100 of 8000 frames"},
      // What a writer that could not go back to fill in the length leaves.
      {"length left open by a stream writer", waveBytes(2, 44100, 0x7FFFF000, 4 * 10), 10, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_ / "cut.wav").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    SndfileWavePlayer player;
    player.setFileName(path);
    ASSERT_TRUE(player.start()) << player.lastError();
    const auto played = playAll(player);
    EXPECT_EQ(player.framesPlayed(), c.frames);
    EXPECT_EQ(played.size(), 2u * static_cast<std::size_t>(c.frames));
    EXPECT_EQ(player.lastError(), c.reason);
  }
}

} // namespace
} // namespace bs
