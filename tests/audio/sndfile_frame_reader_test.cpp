#include "audio/sndfile_frame_reader.h"
#include "audio/sndfile_wave_writer.h"

#include "tests/support/wave_test_files.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace bs {
namespace {

// Four channels told apart by their thousands and counting up by frame, so a channel taken
// for another or a frame lost or doubled shows.
constexpr int kChannels = 4;
std::int16_t sampleAt(std::size_t frame, int channel) {
  return static_cast<std::int16_t>((channel + 1) * 1000 * (channel % 2 == 0 ? 1 : -1) +
                                   static_cast<int>(frame % 900));
}

std::string writeFour(const test::TempDir &dir, const std::string &name, int format,
                      std::size_t frames) {
  std::vector<std::int16_t> samples;
  for (std::size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < kChannels; ++c) {
      samples.push_back(sampleAt(f, c));
    }
  }
  const std::string path = (dir.path() / name).string();
  SF_INFO info{};
  info.channels = kChannels;
  info.samplerate = 48000;
  info.format = format;
  SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  // Into a floating-point file, a 16-bit sample goes as its share of full scale.
  sf_command(file, SFC_SET_SCALE_INT_FLOAT_WRITE, nullptr, SF_TRUE);
  sf_writef_short(file, samples.data(), static_cast<sf_count_t>(frames));
  sf_close(file);
  return path;
}

TEST(SndfileFrameReader, ReadsEveryChannelOfWaveRf64AndFlacInOrder) {
  test::TempDir dir;
  constexpr std::size_t kFrames = 20000;
  for (const auto &[name, format] : {
           std::pair{"four.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
           std::pair{"four.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24},
           std::pair{"four.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
           std::pair{"four-float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
       }) {
    SCOPED_TRACE(name);
    SndfileFrameReader reader;
    ASSERT_TRUE(reader.open(writeFour(dir, name, format, kFrames))) << reader.lastError();
    EXPECT_EQ(reader.channels(), kChannels);
    EXPECT_EQ(reader.sampleRate(), 48000);
    EXPECT_EQ(reader.lengthFrames(), static_cast<std::int64_t>(kFrames));
    // Reads of an odd number of frames, one of them cut at the end of the file.
    std::vector<std::int16_t> chunk(777 * kChannels);
    std::size_t frame = 0;
    bool same = true;
    for (std::int64_t got = 0; (got = reader.read(chunk)) > 0;) {
      for (std::size_t f = 0; f < static_cast<std::size_t>(got); ++f, ++frame) {
        for (int c = 0; c < kChannels; ++c) {
          same = same && chunk[f * kChannels + static_cast<std::size_t>(c)] == sampleAt(frame, c);
        }
      }
    }
    EXPECT_TRUE(same);
    EXPECT_EQ(frame, kFrames);
    EXPECT_EQ(reader.framesRead(), static_cast<std::int64_t>(kFrames));
    EXPECT_EQ(reader.lastError(), "");
  }
}

TEST(SndfileFrameReader, AFileCutShortGivesWhatItHoldsAndSaysSo) {
  test::TempDir dir;
  SndfileFrameReader reader;
  std::vector<std::int16_t> all(1000 * kChannels);
  for (const auto &[name, format] : {std::pair{"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                     std::pair{"cut.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16}}) {
    SCOPED_TRACE(name);
    const std::string path = writeFour(dir, name, format, 1000);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 8 * 400 + 3);
    ASSERT_TRUE(reader.open(path)) << reader.lastError();
    EXPECT_EQ(reader.read(all), 600);
    EXPECT_EQ(reader.lastError(), "the file ends after 600 of 1000 frames");
  }

  std::ofstream(dir.path() / "notes.txt") << "not sound\n";
  EXPECT_FALSE(reader.open((dir.path() / "notes.txt").string()));
  EXPECT_EQ(reader.lastError(), "it is not a sound file in a format this program reads");
  EXPECT_FALSE(reader.isOpen());
  EXPECT_EQ(reader.read(all), 0);
}

// What the recorder writes for an array, read back: every channel of every frame, and a file
// cut short says so.
TEST(SndfileFrameReader, ReadsAnArraysRecordingAndSaysWhenItIsCutShort) {
  test::TempDir dir;
  const std::string path = (dir.path() / "array.wav").string();
  constexpr std::size_t kFrames = 4096;
  std::vector<std::int16_t> samples;
  for (std::size_t f = 0; f < kFrames; ++f) {
    for (int c = 0; c < kChannels; ++c) {
      samples.push_back(sampleAt(f, c));
    }
  }
  SndfileWaveWriter writer;
  ASSERT_TRUE(writer.createFile(path, {48000, kChannels, 16}));
  std::int64_t written = 0;
  ASSERT_TRUE(writer.writeData(std::as_bytes(std::span(samples)), written));
  writer.closeFile();

  SndfileFrameReader reader;
  ASSERT_TRUE(reader.open(path)) << reader.lastError();
  EXPECT_EQ(reader.channels(), kChannels);
  EXPECT_EQ(reader.lengthFrames(), static_cast<std::int64_t>(kFrames));
  std::vector<std::int16_t> all(samples.size() + kChannels);
  EXPECT_EQ(reader.read(all), static_cast<std::int64_t>(kFrames));
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), all.begin()));
  EXPECT_EQ(reader.lastError(), "");

  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 8 * 1000);
  ASSERT_TRUE(reader.open(path)) << reader.lastError();
  EXPECT_EQ(reader.read(all), 3096);
  EXPECT_EQ(reader.lastError(), "the file ends after 3096 of 4096 frames");
}

} // namespace
} // namespace bs
