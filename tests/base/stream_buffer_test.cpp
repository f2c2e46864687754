#include "base/stream_buffer.h"
#include "session/chains.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

namespace bs {
namespace {

TEST(BufferRoutines, ByteCountAndCopyReportTheBytesOfTheBuffer) {
  for (std::size_t n : {0u, 1u, 2u, 3u, 4096u, 4097u}) {
    StreamBuffer buffer(n);
    for (std::size_t i = 0; i < n; ++i) {
      buffer.bytes()[i] = static_cast<std::byte>(i * 7);
    }
    EXPECT_EQ(byteCountAsInt32(buffer), static_cast<std::int32_t>(n));
    std::vector<std::int16_t> copy(n / 2 + 1, -1);
    const std::int32_t copied = copyBufferSamples(buffer, copy, static_cast<std::int32_t>(n));
    EXPECT_EQ(copied, static_cast<std::int32_t>(n)) << n;
    if (n > 0) {
      EXPECT_EQ(std::memcmp(copy.data(), buffer.bytes().data(), n), 0);
    }
  }
}

TEST(BufferRoutines, CopyNeverWritesPastTheDestinationOrReadsPastTheBuffer) {
  StreamBuffer buffer(10);
  std::vector<std::int16_t> small(2, 0);
  EXPECT_EQ(copyBufferSamples(buffer, small, 10), 4);
  std::vector<std::int16_t> large(100, 0);
  EXPECT_EQ(copyBufferSamples(buffer, large, 1000), 10);
  EXPECT_EQ(copyBufferSamples(buffer, large, -5), 0);
}

TEST(BufferRoutines, SamplesAreLittleEndianLeftFirst) {
  StreamBuffer buffer(5);
  const unsigned char raw[] = {0x34, 0x12, 0xff, 0xff, 0x99};
  std::memcpy(buffer.bytes().data(), raw, 5);
  ASSERT_EQ(buffer.samples().size(), 2u);
  EXPECT_EQ(buffer.samples()[0], 0x1234);
  EXPECT_EQ(buffer.samples()[1], -1);
}

struct RecordingSpectrum : Spectrum {
  std::vector<std::string> *log;
  explicit RecordingSpectrum(std::vector<std::string> *l) : log(l) {}
  std::int32_t sampleRate() const override { return 44100; }
  std::int32_t fftLength() const override { return 256; }
  std::span<const std::int16_t> data() const override { return {}; }
  void feed(const StreamBuffer &buffer) override {
    log->push_back("spectrum " + std::to_string(buffer.samples()[0]));
  }
};

struct DoublingEqualizer : Equalizer {
  std::vector<std::string> *log;
  explicit DoublingEqualizer(std::vector<std::string> *l) : log(l) {}
  BandList &filters() override { std::abort(); }
  bool enabled() const override { return true; }
  void setEnabled(bool) override {}
  void process(StreamBuffer &buffer) override {
    for (auto &s : buffer.samples()) {
      s = static_cast<std::int16_t>(s * 2);
    }
    log->push_back("equalizer");
  }
};

struct RecordingMeter : LevelMeter {
  std::vector<std::string> *log;
  int index;
  RecordingMeter(std::vector<std::string> *l, int i) : log(l), index(i) {}
  void setChannel(ChannelChoice) override {}
  void setMode(ChannelMode) override {}
  void setEnabled(bool) override {}
  void feed(const StreamBuffer &buffer) override {
    log->push_back("meter" + std::to_string(index) + " " + std::to_string(buffer.samples()[0]));
  }
};

TEST(LiveChain, RaisesItsEventsInTheOrderOfTheWiring) {
  std::vector<std::string> log;
  RecordingSpectrum spectrum(&log);
  DoublingEqualizer equalizer(&log);
  RecordingMeter left(&log, 0), right(&log, 1);
  LiveChain chain(spectrum, equalizer, left, right);
  chain.bufferReady = [&](const StreamBuffer &b) {
    log.push_back("ready " + std::to_string(b.samples()[0]));
  };
  chain.bufferPassed = [&] { log.push_back("passed"); };

  StreamBuffer buffer(8);
  buffer.samples()[0] = 21;
  chain.push(buffer);
  // The spectrum sees the input ahead of the equalizer, everything else behind it.
  const std::vector<std::string> expected = {"spectrum 21", "equalizer", "ready 42",
                                             "meter0 42",   "meter1 42", "passed"};
  EXPECT_EQ(log, expected);
}

TEST(PlaybackChain, AnnouncesOnlyBuffersThatHoldData) {
  PlaybackChain chain;
  int ready = 0;
  chain.bufferReady = [&](const StreamBuffer &) { ++ready; };
  chain.push(StreamBuffer(0));
  chain.push(StreamBuffer(4));
  EXPECT_EQ(ready, 1);
}

} // namespace
} // namespace bs
