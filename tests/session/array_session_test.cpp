#include "audio/sndfile_wave_player.h"
#include "audio/sndfile_wave_writer.h"
#include "session/listening_session.h"
#include "tests/support/steady_capture.h"
#include "tests/support/wave_test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace bs {
namespace {

using test::readWave;
using test::TempDir;

constexpr std::int32_t kRate = 48000;
const ArrayLayout kSquare{{{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}}, {}};

// Hears what a front end of an array would show.
class ArrayLog final : public SessionListener {
public:
  void arrayDirected(const ArrayRun &run) override { runs.push_back(run); }
  void correlated(const CorrelationRun &run, const CorrelationInputs &, std::int64_t) override {
    pairRuns.push_back(run);
  }
  void bufferPassed(const StreamBuffer &buffer) override {
    passedBytes.push_back(buffer.byteCount());
  }
  void fileStarted(const std::string &name) override { files.push_back(name); }
  void recordingError(const std::string &message) override { ADD_FAILURE() << message; }

  void playbackEnded(const std::string &fault, bool) override {
    ended = fault.empty() ? "end" : fault;
  }

  std::vector<ArrayRun> runs;
  std::vector<CorrelationRun> pairRuns;
  std::string ended;
  std::vector<std::size_t> passedBytes;
  std::vector<std::string> files;
};

struct Rig {
  Rig() {
    board.rate = kRate;
    SessionSettings settings = startingSettings();
    settings.input.rate = kRate;
    settings.correlation.transducers.speedOfSound = 343.0;
    settings.correlation.transducers.separation = 0.5;
    settings.correlation.blockSize = 4096;
    settings.correlate = true;
    settings.array = kSquare;
    session = std::make_unique<ListeningSession>(board, SessionParts{writer, player, nullptr}, log,
                                                 settings, FftPlanning::Estimate);
  }

  test::SteadyCapture board;
  SndfileWaveWriter writer;
  SndfileWavePlayer player;
  ArrayLog log;
  std::unique_ptr<ListeningSession> session;
};

// Buffers of 1024 frames of the square's four channels: one noise heard along 45 degrees,
// where half a metre is 49 samples, the nearest transducer (the third) first.
std::vector<StreamBuffer> squareSound(std::size_t buffers) {
  std::mt19937 random(9);
  std::normal_distribution<double> gauss(0.0, 3000.0);
  const int lag[] = {98, 49, 0, 49};
  const std::size_t frames = buffers * 1024;
  std::vector<double> source(frames + 128);
  for (double &s : source) {
    s = gauss(random);
  }
  std::vector<StreamBuffer> sound;
  for (std::size_t b = 0; b < buffers; ++b) {
    StreamBuffer buffer(1024 * 4 * 2);
    for (std::size_t f = 0; f < 1024; ++f) {
      for (std::size_t c = 0; c < 4; ++c) {
        buffer.samples()[4 * f + c] = static_cast<std::int16_t>(
            std::lround(source[b * 1024 + f + 128 - static_cast<std::size_t>(lag[c])]));
      }
    }
    sound.push_back(std::move(buffer));
  }
  return sound;
}

TEST(ArraySession, AnArrayIsHeardOnEveryChannelAndThePairOnItsFirstTwo) {
  TempDir dir;
  Rig rig;
  ASSERT_NE(rig.session->arrayGeometry(), nullptr);
  EXPECT_EQ(rig.board.channels(), 4);
  rig.session->setFolder(dir.base());
  ASSERT_TRUE(rig.session->start());
  rig.session->newFile();
  const std::vector<StreamBuffer> sound = squareSound(12);
  for (const StreamBuffer &buffer : sound) {
    rig.board.waiting.push_back(buffer);
  }
  rig.session->takeCaptured(100);
  rig.session->stop();

  // Three blocks of 4096 frames, back to back, each all the way round.
  ASSERT_EQ(rig.log.runs.size(), 3U);
  for (std::size_t b = 0; b < rig.log.runs.size(); ++b) {
    const ArrayRun &run = rig.log.runs[b];
    EXPECT_EQ(run.blockEndFrame, static_cast<std::int64_t>(4096 * (b + 1)));
    ASSERT_TRUE(run.directions.at(0).azimuthDeg);
    EXPECT_NEAR(*run.directions[0].azimuthDeg, 45.0, 3.0);
    EXPECT_TRUE(run.directions[0].detected);
    EXPECT_TRUE(run.utc) << "live runs are timed by the clock";
  }
  std::vector<double> response(360);
  rig.session->steeredResponse(0, response);
  const auto peak = std::max_element(response.begin(), response.end()) - response.begin();
  EXPECT_NEAR(static_cast<double>(peak) + 0.5, *rig.log.runs.back().directions[0].azimuthDeg, 1.0);

  // The pair takes channels 1 and 2: the second hears the sound 49 samples sooner.
  ASSERT_FALSE(rig.log.pairRuns.empty());
  EXPECT_NEAR(rig.log.pairRuns.front().delayMs, -49.0 / kRate * 1000.0, 0.03);
  EXPECT_EQ(rig.log.passedBytes.front(), 1024U * 4) << "the pair's displays get two channels";

  // The recording holds every channel as it came.
  ASSERT_EQ(rig.log.files.size(), 1U);
  const auto contents = readWave(rig.log.files.front());
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->channels, 4);
  EXPECT_EQ(contents->sampleRate, kRate);
  std::vector<std::byte> expected;
  for (const StreamBuffer &buffer : sound) {
    expected.insert(expected.end(), buffer.bytes().begin(), buffer.bytes().end());
  }
  EXPECT_EQ(contents->data, expected);
}

// Writes the buffers' frames of `channels` channels into a wave file at `path`.
void writeWave(const std::string &path, const std::vector<StreamBuffer> &sound,
               std::int16_t channels) {
  SndfileWaveWriter writer;
  ASSERT_TRUE(writer.createFile(path, {kRate, channels, 16})) << writer.lastError();
  for (const StreamBuffer &buffer : sound) {
    std::int64_t written = 0;
    ASSERT_TRUE(writer.writeData(buffer.bytes(), written));
  }
  writer.closeFile();
}

TEST(ArraySession, APlayedFileIsHeardByTheArrayOnEveryChannel) {
  TempDir dir;
  const std::string recording =
      (std::filesystem::path(dir.base()) / "26_12_16_12_00_00.wav").string();
  writeWave(recording, squareSound(12), 4);
  Rig rig;
  ASSERT_FALSE(rig.session->play(recording));
  EXPECT_EQ(rig.session->playedFile()->channels, 4);
  EXPECT_TRUE(rig.session->playedFile()->notArrayed.empty());
  rig.session->advance(std::chrono::seconds(2));
  EXPECT_EQ(rig.log.ended, "end");
  ASSERT_EQ(rig.log.runs.size(), 3U);
  for (const ArrayRun &run : rig.log.runs) {
    ASSERT_TRUE(run.directions.at(0).azimuthDeg);
    EXPECT_NEAR(*run.directions[0].azimuthDeg, 45.0, 3.0);
    // Timed by the file's name, read in this machine's time zone.
    ASSERT_TRUE(run.utc);
  }
  EXPECT_EQ(*rig.log.runs[1].utc - *rig.log.runs[0].utc,
            std::chrono::microseconds(4096LL * 1000000 / kRate));
  EXPECT_FALSE(rig.log.pairRuns.empty()) << "the pair hears the first two channels";

  // A file of fewer channels than the array has transducers is played for the pair only.
  rig.log.runs.clear();
  const std::string stereo = (std::filesystem::path(dir.base()) / "stereo.wav").string();
  std::vector<StreamBuffer> pairSound;
  for (const StreamBuffer &buffer : squareSound(12)) {
    StreamBuffer pair(buffer.byteCount() / 2);
    for (std::size_t f = 0; f < 1024; ++f) {
      pair.samples()[2 * f] = buffer.samples()[4 * f];
      pair.samples()[2 * f + 1] = buffer.samples()[4 * f + 1];
    }
    pairSound.push_back(std::move(pair));
  }
  writeWave(stereo, pairSound, 2);
  ASSERT_FALSE(rig.session->play(stereo));
  EXPECT_EQ(rig.session->playedFile()->notArrayed, "the array needs 4 channels and the file has 2");
  rig.session->advance(std::chrono::seconds(2));
  EXPECT_TRUE(rig.log.runs.empty());
}

TEST(ArraySession, AnArrayIsChangedOnlyWhileCaptureIsStoppedAndOnlyWhenItCanWork) {
  Rig rig;
  const SessionSettings before = rig.session->settings();
  const auto oneTransducer = rig.session->setArray(ArrayLayout{{{0, 0}}, {}});
  ASSERT_TRUE(oneTransducer);
  EXPECT_NE(oneTransducer->find("the array cannot work: it gives 1 transducer"), std::string::npos)
      << *oneTransducer;
  EXPECT_EQ(rig.session->settings(), before);

  ASSERT_TRUE(rig.session->start());
  const auto running = rig.session->setArray(std::nullopt);
  ASSERT_TRUE(running);
  EXPECT_NE(running->find("press Stop A/D"), std::string::npos);
  EXPECT_EQ(rig.board.channels(), 4);
  rig.session->stop();

  EXPECT_FALSE(rig.session->setArray(std::nullopt));
  EXPECT_EQ(rig.session->arrayGeometry(), nullptr);
  EXPECT_EQ(rig.board.channels(), 2);
  EXPECT_FALSE(rig.session->settings().array);

  // A settings file brings an array back, or says why it could not.
  OperatorSettings file;
  file.array = ArrayLayout{{{0, 0}, {1, 0}, {0, 1}}, {}};
  EXPECT_TRUE(rig.session->apply(file).empty());
  ASSERT_NE(rig.session->arrayGeometry(), nullptr);
  EXPECT_EQ(rig.board.channels(), 3);
  EXPECT_EQ(rig.session->settings().array, file.array);
  EXPECT_EQ(rig.session->settings().correlation.transducers.separation, 1.0)
      << "the pair is the first two transducers";
  file.array = ArrayLayout{{{0, 0}, {0, 0}}, {}};
  const std::vector<std::string> notApplied = rig.session->apply(file);
  ASSERT_EQ(notApplied.size(), 1U);
  EXPECT_NE(notApplied[0].find("array: the array cannot work"), std::string::npos);
  EXPECT_EQ(rig.board.channels(), 3);

  // A board of two channels cannot give an array's: capture does not start, and says why.
  rig.board.stereoOnly = true;
  rig.board.channelCount = 2;
  EXPECT_FALSE(rig.session->start());
  EXPECT_FALSE(rig.board.running());
  EXPECT_EQ(rig.session->startFault(),
            "it gives 2 channels and the array needs 3, one per transducer");
}

} // namespace
} // namespace bs
