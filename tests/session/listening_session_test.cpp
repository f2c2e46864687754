#include "audio/sndfile_wave_writer.h"
#include "dsp/level_meter.h"
#include "session/listening_session.h"
#include "tests/support/steady_capture.h"
#include "tests/support/wave_test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace bs {
namespace {

using test::readWave;
using test::TempDir;

// Stands in for a front end: logs the session's events in order, and keeps the buffers the
// level meters would get.
class EventLog final : public SessionListener, public RecordingObserver {
public:
  CorrelationInputs correlationInputs() const override { return {}; }
  void samplesTaken(std::span<const std::int16_t> samples) override {
    events.push_back("samples");
    loudest = 0;
    for (const std::int16_t s : samples) {
      loudest = std::max(loudest, std::abs(static_cast<int>(s)));
    }
  }
  void levelsMetered(const std::array<double, 2> &) override { events.push_back("levels"); }
  void bufferPassed(const StreamBuffer &buffer) override {
    events.push_back("passed");
    const auto bytes = buffer.bytes();
    passed.insert(passed.end(), bytes.begin(), bytes.end());
  }
  void bandPowerUpdated(std::span<const double> edges, std::span<const double>) override {
    events.push_back("band power " + std::to_string(edges.size()));
  }
  void fileStarted(const std::string &name) override { file = name; }
  void savingSwitched(bool) override {}
  void recordingError(const std::string &message) override { ADD_FAILURE() << message; }

  std::vector<std::string> events;
  std::vector<std::byte> passed;
  int loudest = 0;
  std::string file;
};

StreamBuffer toneBuffer(double hz, double amplitude, std::size_t pairs) {
  StreamBuffer buffer(pairs * 4);
  for (std::size_t p = 0; p < pairs; ++p) {
    const double value =
        amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(p) / 44100.0);
    buffer.samples()[2 * p] = static_cast<std::int16_t>(std::lround(value));
    buffer.samples()[2 * p + 1] = static_cast<std::int16_t>(std::lround(value));
  }
  return buffer;
}

struct Rig {
  test::SteadyCapture board;
  SndfileWaveWriter writer;
  EventLog log;
  ListeningSession session{board, writer, log, log, 44100, FftPlanning::Estimate};
  Rig() { session.layOutBands(0, "44100", 0.0, 0.0); }
};

TEST(ListeningSession, ALiveBufferPassesTheChainInItsOrder) {
  Rig rig;
  StreamBuffer buffer = toneBuffer(1000.0, 8000.0, 1024);
  rig.session.push(buffer);
  const std::vector<std::string> expected = {"samples", "levels", "passed", "band power 17"};
  EXPECT_EQ(rig.log.events, expected);
}

TEST(ListeningSession, TheSpectrumSeesTheInputAheadOfTheEqualizer) {
  Rig rig;
  // Every band cut by 60 dB: the low-pass corner at 0 kHz.
  ASSERT_TRUE(
      rig.session.layOutBands(static_cast<std::int16_t>(BandPreset::LowPass), "44100", 0.0, 0.0));
  for (int b = 0; b < 8; ++b) {
    StreamBuffer buffer = toneBuffer(1000.0, 16000.0, 1024);
    rig.session.push(buffer);
  }
  const auto spectrum = rig.session.spectrum().data();
  double strongest = 0.0;
  for (std::size_t i = 0; i + 1 < spectrum.size(); i += 2) {
    strongest = std::max(strongest, std::hypot(static_cast<double>(spectrum[i]),
                                               static_cast<double>(spectrum[i + 1])));
  }
  EXPECT_GT(strongest, 1000.0) << "the spectrum shows the tone as it came in";
  EXPECT_LT(rig.log.loudest, 1600) << "the analysis gets the tone cut by the bands";
}

TEST(ListeningSession, RecordsEveryLiveBufferThatHoldsDataWhileSaving) {
  TempDir dir;
  Rig rig;
  StreamBuffer before = toneBuffer(500.0, 3000.0, 1024);
  rig.session.push(before); // capture has not started: nothing is saved
  rig.board.start();
  rig.session.recorder().newFile(dir.path().string() + "/");
  ASSERT_TRUE(rig.session.recorder().saving());
  rig.log.passed.clear();
  for (const std::size_t pairs : {1024u, 0u, 333u}) {
    StreamBuffer buffer = toneBuffer(700.0, 5000.0, pairs);
    rig.session.push(buffer);
  }
  rig.board.stop();
  rig.session.recorder().closeOnCaptureStop();
  const auto contents = readWave(rig.log.file);
  ASSERT_TRUE(contents);
  // What the file holds is what passed the equalizer, byte for byte.
  EXPECT_EQ(contents->data, rig.log.passed);
  EXPECT_EQ(contents->data.size(), (1024u + 333u) * 4);
}

TEST(ListeningSession, TheAveragingTimeAndTheRateSetTheMeterWeight) {
  Rig rig;
  EXPECT_DOUBLE_EQ(rig.session.analysis().power().weight, 100.0 / 441000.0);
  rig.session.setAveragingSeconds(0);
  EXPECT_DOUBLE_EQ(rig.session.analysis().power().weight, 100.0 / 44100.0);
  rig.session.setSampleRate(22050);
  EXPECT_DOUBLE_EQ(rig.session.analysis().power().weight, 100.0 / 22050.0);
}

} // namespace
} // namespace bs

namespace bs {
namespace {

TEST(ListeningSession, WhileAFilePlaysLiveSoundIsRecordedButNeverMixedIntoTheAnalysis) {
  TempDir dir;
  Rig rig;
  rig.session.analysis().setCorrelating(true);
  rig.board.start();
  rig.session.recorder().newFile(dir.path().string() + "/");
  StreamBuffer live = toneBuffer(700.0, 5000.0, 1024);
  rig.session.push(live);
  ASSERT_GT(rig.session.analysis().correlator().filled(), 0);

  rig.session.setFilePlaying(true);
  EXPECT_EQ(rig.session.analysis().correlator().filled(), 0) << "the live block is dropped";
  rig.log.events.clear();
  for (int b = 0; b < 3; ++b) {
    StreamBuffer during = toneBuffer(700.0, 5000.0, 1024);
    rig.session.push(during);
  }
  EXPECT_TRUE(rig.log.events.empty()) << "no live buffer reaches the analysis or the displays";
  EXPECT_EQ(rig.session.analysis().correlator().filled(), 0);

  rig.session.setFilePlaying(false);
  StreamBuffer after = toneBuffer(700.0, 5000.0, 1024);
  rig.session.push(after);
  EXPECT_EQ(rig.session.analysis().correlator().filled(), 1024) << "live analysis resumes";
  rig.board.stop();
  rig.session.recorder().closeOnCaptureStop();
  // Every live buffer is in the file, those taken while the file played included.
  EXPECT_EQ(readWave(rig.log.file)->data.size(), 5u * 4096u);
}

} // namespace
} // namespace bs
