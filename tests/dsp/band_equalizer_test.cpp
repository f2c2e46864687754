#include "analysis/bands.h"
#include "base/rounding.h"
#include "dsp/band_equalizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace bs {
namespace {

constexpr std::size_t kFramesPerBuffer = 1024;

struct Tone {
  double hz;
  double amplitude;
};

// A stereo stream of tones, left and right alike, cut into capture buffers.
class Stream {
public:
  Stream(std::vector<Tone> tones, std::int32_t rate) : tones_(std::move(tones)), rate_(rate) {}

  StreamBuffer next() {
    StreamBuffer buffer(4 * kFramesPerBuffer);
    auto samples = buffer.samples();
    for (std::size_t f = 0; f < kFramesPerBuffer; ++f, ++frame_) {
      double value = 0.0;
      for (const Tone &tone : tones_) {
        value += tone.amplitude *
                 std::sin(2.0 * std::numbers::pi * tone.hz * static_cast<double>(frame_) / rate_);
      }
      samples[2 * f] = samples[2 * f + 1] = roundToInt16(value);
    }
    return buffer;
  }

private:
  std::vector<Tone> tones_;
  std::int32_t rate_;
  std::int64_t frame_ = 0;
};

double rms(const StreamBuffer &buffer) {
  double sum = 0.0;
  for (const std::int16_t s : buffer.samples()) {
    sum += static_cast<double>(s) * s;
  }
  return std::sqrt(sum / static_cast<double>(buffer.samples().size()));
}

// The level in dB of a tone after the equalizer relative to before, once settled.
double levelChangeDb(BandEqualizer &equalizer, double hz, std::int32_t rate) {
  Stream stream({{hz, 16000.0}}, rate);
  double in = 0.0, out = 0.0;
  for (int i = 0; i < 40; ++i) {
    StreamBuffer buffer = stream.next();
    const double before = rms(buffer);
    equalizer.process(buffer);
    if (i >= 30) {
      in += before;
      out += rms(buffer);
    }
  }
  return 20.0 * std::log10(std::max(out, 1e-9) / in);
}

std::vector<double> layOut(BandEqualizer &equalizer, std::int32_t rate) {
  const std::vector<double> edges = bandEdges(static_cast<double>(rate / 2));
  equalizer.setSampleRate(rate);
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    equalizer.filters().addBand(edges[i], edges[i + 1], 0.0);
  }
  return edges;
}

double centre(const std::vector<double> &edges, std::size_t band) {
  return std::sqrt(edges[band] * edges[band + 1]);
}

TEST(BandEqualizer, PassesTheStreamBitForBitAtZeroDbAndWhenOff) {
  BandEqualizer equalizer;
  layOut(equalizer, 44100);
  std::mt19937 generator(7);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  StreamBuffer buffer(4 * kFramesPerBuffer + 3); // a trailing odd sample and byte too
  for (int round = 0; round < 2; ++round) {
    for (auto &s : buffer.samples()) {
      s = static_cast<std::int16_t>(sample(generator));
    }
    const StreamBuffer before = buffer;
    equalizer.process(buffer);
    EXPECT_EQ(std::vector(buffer.bytes().begin(), buffer.bytes().end()),
              std::vector(before.bytes().begin(), before.bytes().end()));
    // Switched off, the bands leave the stream alone at once, whatever their gains.
    for (int i = 0; i < 16; ++i) {
      equalizer.filters().item(i).setGain(i % 2 == 0 ? -60.0 : 12.0);
    }
    equalizer.setEnabled(false);
  }
}

// For each band at each rate: the band at -60 dB with its neighbours at 0 dB.
TEST(BandEqualizer, CutsABandAtItsCentreAndLeavesTwoBandsAwayAlone) {
  for (const std::int32_t rate : {44100, 48000, 8000}) {
    BandEqualizer equalizer;
    const std::vector<double> edges = layOut(equalizer, rate);
    const std::size_t bands = edges.size() - 1;
    for (std::size_t band = 0; band < bands; ++band) {
      equalizer.filters().item(static_cast<std::int32_t>(band)).setGain(-60.0);
      EXPECT_LE(levelChangeDb(equalizer, centre(edges, band), rate), -40.0)
          << "band " << band << " at " << rate;
      for (const std::size_t other : {band - 2, band + 2}) {
        if (other < bands && centre(edges, other) < rate / 2.0) {
          EXPECT_NEAR(levelChangeDb(equalizer, centre(edges, other), rate), 0.0, 1.0)
              << "band " << other << " with band " << band << " cut at " << rate;
        }
      }
      equalizer.filters().item(static_cast<std::int32_t>(band)).setGain(0.0);
    }
  }
}

TEST(BandEqualizer, PresetCutsItsWholeRunAndPassesTheRest) {
  BandEqualizer equalizer;
  const std::vector<double> edges = layOut(equalizer, 44100);
  for (int i = 0; i < 16; ++i) {
    equalizer.filters().item(i).setGain(presetGainDb(BandPreset::BandPass, edges[i], 5.0, 0.5));
  }
  // Across the cut run, edges included, and in the middle of the passed run.
  for (const double hz : {120.0, 199.94, 300.0, 399.758, 8000.0, 9033.215, 15000.0}) {
    EXPECT_LE(levelChangeDb(equalizer, hz, 44100), -40.0) << hz;
  }
  for (const double hz : {1000.0, 1500.0, 2000.0, 3000.0}) {
    EXPECT_NEAR(levelChangeDb(equalizer, hz, 44100), 0.0, 1.0) << hz;
  }
}

// The largest second difference of the left channel against that of the tone at its
// loudest: a click shows as a jump far beyond it.
TEST(BandEqualizer, GainsChangingUnderARunningStreamNeitherClickNorBlowUp) {
  BandEqualizer equalizer;
  const std::vector<double> edges = layOut(equalizer, 44100);
  const double hz = centre(edges, 6);
  Stream stream({{hz, 1000.0}}, 44100);
  const double w = 2.0 * std::numbers::pi * hz / 44100.0;
  double loudest = 0.0;
  std::mt19937 generator(3);
  std::uniform_int_distribution<int> gain(-60, 12);
  double worst = 0.0;
  std::int16_t last[2] = {0, 0};
  for (int i = 0; i < 60; ++i) {
    for (const std::int32_t band : {5, 6, 7}) {
      equalizer.filters().item(band).setGain(i % 2 == 0 ? -60.0 : gain(generator));
    }
    StreamBuffer buffer = stream.next();
    equalizer.process(buffer);
    const auto s = buffer.samples();
    for (std::size_t f = 0; f < kFramesPerBuffer; ++f) {
      const std::int16_t y = s[2 * f];
      loudest = std::max(loudest, std::abs(static_cast<double>(y)));
      if (i > 0 || f > 1) {
        worst = std::max(worst, std::abs(static_cast<double>(y) - 2.0 * last[1] + last[0]));
      }
      last[0] = last[1];
      last[1] = y;
    }
  }
  EXPECT_LT(worst, 3.0 * loudest * w * w);

  // Back at 0 dB the bands ring out and the stream passes untouched again.
  for (const std::int32_t band : {5, 6, 7}) {
    equalizer.filters().item(band).setGain(0.0);
  }
  for (int i = 0; i < 40; ++i) {
    StreamBuffer buffer = stream.next();
    equalizer.process(buffer);
  }
  StreamBuffer buffer = stream.next();
  const StreamBuffer before = buffer;
  equalizer.process(buffer);
  EXPECT_TRUE(
      std::equal(buffer.samples().begin(), buffer.samples().end(), before.samples().begin()));
}

TEST(BandEqualizer, BoostSaturatesInsteadOfWrapping) {
  BandEqualizer equalizer;
  const std::vector<double> edges = layOut(equalizer, 44100);
  equalizer.filters().item(8).setGain(12.0);
  Stream stream({{centre(edges, 8), 30000.0}}, 44100);
  int clipped = 0;
  for (int i = 0; i < 10; ++i) {
    StreamBuffer buffer = stream.next();
    const StreamBuffer before = buffer;
    equalizer.process(buffer);
    for (std::size_t n = 0; n < buffer.samples().size(); ++n) {
      const int in = before.samples()[n];
      const int out = buffer.samples()[n];
      clipped += out == 32767 || out == -32768;
      // Wrapping would turn a loud peak over to the other side.
      EXPECT_FALSE(std::abs(in) > 29000 && (in > 0) != (out > 0)) << "sample " << n;
    }
  }
  EXPECT_GT(clipped, 1000);
}

TEST(BandEqualizer, ANewLayoutReplacesTheOldAndCarriesOnAMatchingCut) {
  BandEqualizer equalizer;
  const std::vector<double> edges = layOut(equalizer, 44100);
  equalizer.filters().item(3).setGain(-60.0);
  Stream stream({{centre(edges, 3), 16000.0}}, 44100);
  for (int i = 0; i < 20; ++i) {
    StreamBuffer buffer = stream.next();
    equalizer.process(buffer);
  }
  // The same lay-out again, as a preset command gives it: band 3 keeps cutting throughout.
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    equalizer.filters().addBand(edges[i], edges[i + 1], i == 3 ? -60.0 : 0.0);
  }
  EXPECT_EQ(equalizer.filters().count(), 16);
  StreamBuffer buffer = stream.next();
  equalizer.process(buffer);
  EXPECT_LT(rms(buffer), 16000.0 / std::sqrt(2.0) / 100.0);

  // A lay-out of fewer bands leaves only its own.
  for (std::size_t i = 0; i < 11; ++i) {
    equalizer.filters().addBand(edges[i], edges[i + 1], 0.0);
  }
  EXPECT_EQ(equalizer.filters().count(), 11);
  EXPECT_EQ(equalizer.filters().item(10).gain(), 0.0);
  EXPECT_THROW(equalizer.filters().item(11), std::out_of_range);
  equalizer.clearBands();
  EXPECT_EQ(equalizer.filters().count(), 0);
}

TEST(BandEqualizer, FiltersEveryChannelOfAnArrayAsItFiltersAPair) {
  // Channels 0 and 1 of each frame as a pair's left and right; an array's others repeat them.
  std::mt19937 generator(11);
  std::normal_distribution<double> noise(0.0, 4000.0);
  std::vector<std::int16_t> pairStream(2 * 8 * kFramesPerBuffer);
  for (auto &s : pairStream) {
    s = roundToInt16(noise(generator));
  }
  const auto equalized = [&](std::size_t channels) {
    BandEqualizer equalizer;
    equalizer.setChannels(channels);
    layOut(equalizer, 48000);
    for (int band = 0; band < 16; band += 3) {
      equalizer.filters().item(band).setGain(-40.0);
    }
    std::vector<std::int16_t> out;
    for (std::size_t at = 0; at < pairStream.size() / 2; at += kFramesPerBuffer) {
      StreamBuffer buffer(2 * channels * kFramesPerBuffer);
      for (std::size_t f = 0; f < kFramesPerBuffer; ++f) {
        for (std::size_t c = 0; c < channels; ++c) {
          buffer.samples()[f * channels + c] = pairStream[2 * (at + f) + c % 2];
        }
      }
      equalizer.process(buffer);
      out.insert(out.end(), buffer.samples().begin(), buffer.samples().end());
    }
    return out;
  };
  const std::vector<std::int16_t> pair = equalized(2);
  EXPECT_NE(pair, pairStream);
  for (const std::size_t channels : {3U, 4U, 8U}) {
    SCOPED_TRACE(channels);
    const std::vector<std::int16_t> array = equalized(channels);
    for (std::size_t f = 0; f < pair.size() / 2; ++f) {
      for (std::size_t c = 0; c < channels; ++c) {
        ASSERT_EQ(array[f * channels + c], pair[2 * f + c % 2])
            << "frame " << f << " channel " << c;
      }
    }
  }
}

} // namespace
} // namespace bs
