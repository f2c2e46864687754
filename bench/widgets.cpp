// The window-side displays per second of audio at 44100 stereo frames in 1024-frame
// buffers: the spectrogram next to its floor (the bare FFTW transforms of its columns) and
// to a peer that scrolls its image by a pixel per column; the level meters; one repaint of
// every display, which the displays do once a display frame (20 a second on a 60 Hz
// screen); and each display's own frame as the window drives it, to see where a frame's
// time goes: new data, the frame's redraw and the paint.
#include "analysis/bearing_history.h"
#include "base/rounding.h"
#include "gui/widgets/bearing_history_widget.h"
#include "gui/widgets/graph_widget.h"
#include "gui/widgets/level_meter_widget.h"
#include "gui/widgets/repaint_throttle.h"
#include "gui/widgets/spectrogram_widget.h"
#include "gui/widgets/spectrum_view.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kFramesPerBuffer = 1024;
constexpr int kBuffersPerSecond = (kRate + kFramesPerBuffer - 1) / kFramesPerBuffer;
constexpr int kFftLength = 512;
constexpr int kColumnsPerSecond = kRate / kFftLength;

std::vector<std::int16_t> noisyTone() {
  std::mt19937 generator(7);
  std::normal_distribution<double> noise(0.0, 800.0);
  std::vector<std::int16_t> samples(2 * kFramesPerBuffer);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i / 2) / kRate;
    samples[i] =
        bs::roundToInt16(9000.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * t) + noise(generator));
  }
  return samples;
}

bs::StreamBuffer bufferOf(const std::vector<std::int16_t> &samples) {
  bs::StreamBuffer buffer(samples.size() * 2);
  std::copy(samples.begin(), samples.end(), buffer.samples().begin());
  return buffer;
}

void BM_SpectrogramOneSecond(benchmark::State &run) {
  bs::SpectrogramWidget spectrogram;
  spectrogram.resize(441, 577);
  spectrogram.setFftLength(kFftLength);
  const auto samples = noisyTone();
  for (auto _ : run) {
    for (int b = 0; b < kBuffersPerSecond; ++b) {
      spectrogram.feedPcm(samples);
    }
  }
}
BENCHMARK(BM_SpectrogramOneSecond)->Unit(benchmark::kMicrosecond);

// Floor: the windowing-free transforms alone, one per column.
void BM_FloorFftwOneSecondOfColumns(benchmark::State &run) {
  double *signal = fftw_alloc_real(kFftLength);
  fftw_complex *spectrum = fftw_alloc_complex(kFftLength / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(kFftLength, signal, spectrum, FFTW_MEASURE);
  for (int i = 0; i < kFftLength; ++i) {
    signal[i] = std::sin(i * 0.1);
  }
  for (auto _ : run) {
    for (int c = 0; c < kColumnsPerSecond; ++c) {
      fftw_execute(plan);
      benchmark::DoNotOptimize(spectrum[1][0]);
    }
  }
  fftw_destroy_plan(plan);
  fftw_free(signal);
  fftw_free(spectrum);
}
BENCHMARK(BM_FloorFftwOneSecondOfColumns)->Unit(benchmark::kMicrosecond);

// Peer: the common waterfall that scrolls its image left by a pixel and writes the new
// column at the right edge, for the same columns (transforms left out: only the image
// work differs).
void BM_PeerScrollingImageOneSecond(benchmark::State &run) {
  QImage image(407, 577, QImage::Format_RGB32);
  image.fill(Qt::black);
  for (auto _ : run) {
    for (int c = 0; c < kColumnsPerSecond; ++c) {
      for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        std::memmove(row, row + 1, sizeof(QRgb) * static_cast<std::size_t>(image.width() - 1));
        row[image.width() - 1] = qRgb(c, y & 0xFF, 0);
      }
    }
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_PeerScrollingImageOneSecond)->Unit(benchmark::kMicrosecond);

void BM_TwoLevelMetersOneSecond(benchmark::State &run) {
  bs::LevelMeterWidget left;
  bs::LevelMeterWidget right;
  right.setChannel(bs::ChannelChoice::Right);
  const bs::StreamBuffer buffer = bufferOf(noisyTone());
  for (auto _ : run) {
    for (int b = 0; b < kBuffersPerSecond; ++b) {
      left.feed(buffer);
      right.feed(buffer);
    }
  }
}
BENCHMARK(BM_TwoLevelMetersOneSecond)->Unit(benchmark::kMicrosecond);

// A spectrum's lines with a fixed pattern.
std::vector<std::int16_t> fixedSpectrum() {
  std::vector<std::int16_t> values(256);
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<std::int16_t>((i * 7919) % 2000);
  }
  return values;
}

// One repaint of every display at its size in the window, drawn into an image.
void BM_RepaintAllDisplaysOnce(benchmark::State &run) {
  bs::SpectrogramWidget spectrogram;
  spectrogram.resize(441, 577);
  for (int b = 0; b < 4 * kBuffersPerSecond; ++b) {
    spectrogram.feedPcm(noisyTone());
  }
  const std::vector<std::int16_t> spectrum = fixedSpectrum();
  bs::SpectrumView view;
  view.resize(225, 137);
  view.showSpectrum({spectrum, kRate, 256});
  bs::LevelMeterWidget meter;
  meter.resize(409, 25);
  meter.feed(bufferOf(noisyTone()));
  bs::GraphWidget bands;
  bands.resize(225, 145);
  bands.setLogarithmicX(true);
  std::vector<double> edges;
  std::vector<double> power;
  for (double f = 100; f < 22050; f *= 1.414) {
    edges.push_back(f);
    power.push_back(std::fmod(f, 37.0));
  }
  bands.plotPairs(edges, power);
  bs::GraphWidget lags;
  lags.resize(353, 273);
  std::vector<double> delays(4096);
  std::vector<double> lag(4096);
  for (std::size_t i = 0; i < lag.size(); ++i) {
    delays[i] = static_cast<double>(i);
    lag[i] = 200.0 + 50.0 * std::sin(static_cast<double>(i) * 0.05);
  }
  lags.plotPairs(delays, lag);
  QImage canvas(967, 977, QImage::Format_RGB32);
  for (auto _ : run) {
    QPainter painter(&canvas);
    spectrogram.render(&painter, QPoint(8, 256));
    view.render(&painter, QPoint(456, 168));
    meter.render(&painter, QPoint(8, 192));
    meter.render(&painter, QPoint(8, 224));
    bands.render(&painter, QPoint(456, 304));
    lags.render(&painter, QPoint(504, 552));
  }
}
BENCHMARK(BM_RepaintAllDisplaysOnce)->Unit(benchmark::kMicrosecond);

// One correlation run on the lag plot as the window shows it: 8192 delays over 372 ms
// blocks, the possible delays shaded and the threshold, then the frame and the paint.
void BM_LagPlotRun(benchmark::State &run) {
  bs::GraphWidget lags;
  lags.resize(353, 273);
  lags.setAxisLabels("Delay (ms)", "Correlation (1/1000)");
  lags.setFixedValueRange(0.0, 1050.0);
  // Two channels alike but for a little noise of their own: away from the peak the
  // coefficient of a block of 16384 white samples scatters by about 1000 / 128 thousandths.
  std::mt19937 generator(11);
  std::normal_distribution<double> noise(0.0, 1000.0 / 128.0);
  std::vector<double> delays(8193);
  std::array<std::vector<double>, 2> runs;
  for (std::size_t i = 0; i < delays.size(); ++i) {
    delays[i] = (static_cast<double>(i) - 4096.0) * 1000.0 / kRate;
    for (auto &lag : runs) {
      lag.push_back(i == 4000 ? 990.0 : noise(generator));
    }
  }
  QImage canvas(lags.size(), QImage::Format_RGB32);
  std::size_t n = 0;
  for (auto _ : run) {
    lags.plotPairs(delays, runs[n++ % 2]);
    lags.shadeKeys(-4.5, 4.5);
    lags.drawLevel(500.0);
    bs::displayFrames::flush();
    QPainter painter(&canvas);
    lags.render(&painter);
  }
}
BENCHMARK(BM_LagPlotRun)->Unit(benchmark::kMicrosecond);

// One frame of the band power, whose amplitudes (and so its value axis) move every buffer.
void BM_BandPowerFrame(benchmark::State &run) {
  bs::GraphWidget bands;
  bands.resize(225, 145);
  bands.setLogarithmicX(true);
  bands.setAxisLabels("Frequency (Hz)", "Amplitude (LSB)");
  std::vector<double> edges;
  for (double f = 100; f < 22050; f *= 1.414) {
    edges.push_back(f);
  }
  std::mt19937 generator(5);
  std::uniform_real_distribution<double> amplitude(50.0, 300.0);
  std::vector<double> power(edges.size());
  QImage canvas(bands.size(), QImage::Format_RGB32);
  for (auto _ : run) {
    for (double &band : power) {
      band = amplitude(generator);
    }
    bands.plotPairs(edges, power);
    bs::displayFrames::flush();
    QPainter painter(&canvas);
    bands.render(&painter);
  }
}
BENCHMARK(BM_BandPowerFrame)->Unit(benchmark::kMicrosecond);

void BM_SpectrumFrame(benchmark::State &run) {
  bs::SpectrumView view;
  view.resize(225, 137);
  const std::vector<std::int16_t> spectrum = fixedSpectrum();
  QImage canvas(view.size(), QImage::Format_RGB32);
  for (auto _ : run) {
    view.showSpectrum({spectrum, kRate, 256});
    bs::displayFrames::flush();
    QPainter painter(&canvas);
    view.render(&painter);
  }
}
BENCHMARK(BM_SpectrumFrame)->Unit(benchmark::kMicrosecond);

// The buffers of one frame (20 a second) into the spectrogram, and a paint of all of it, as
// when the pointer rests on it (otherwise a frame draws only its new columns).
void BM_SpectrogramFrame(benchmark::State &run) {
  bs::SpectrogramWidget spectrogram;
  spectrogram.resize(441, 577);
  const auto samples = noisyTone();
  QImage canvas(spectrogram.size(), QImage::Format_RGB32);
  for (auto _ : run) {
    spectrogram.feedPcm(samples);
    spectrogram.feedPcm(samples);
    bs::displayFrames::flush();
    QPainter painter(&canvas);
    spectrogram.render(&painter);
  }
}
BENCHMARK(BM_SpectrogramFrame)->Unit(benchmark::kMicrosecond);

// The buffers of one frame into both meters, at a level that moves, and their paint.
void BM_LevelMetersFrame(benchmark::State &run) {
  bs::LevelMeterWidget left;
  bs::LevelMeterWidget right;
  right.setChannel(bs::ChannelChoice::Right);
  for (bs::LevelMeterWidget *meter : {&left, &right}) {
    meter->resize(409, 25);
  }
  const bs::StreamBuffer loud = bufferOf(noisyTone());
  std::vector<std::int16_t> quieter = noisyTone();
  for (std::int16_t &sample : quieter) {
    sample = static_cast<std::int16_t>(sample / 3);
  }
  const bs::StreamBuffer soft = bufferOf(quieter);
  QImage canvas(409, 50, QImage::Format_RGB32);
  std::size_t n = 0;
  for (auto _ : run) {
    const bs::StreamBuffer &buffer = n++ % 8 == 0 ? loud : soft;
    for (bs::LevelMeterWidget *meter : {&left, &right}) {
      meter->feed(buffer);
      meter->feed(buffer);
    }
    bs::displayFrames::flush();
    QPainter painter(&canvas);
    left.render(&painter);
    right.render(&painter, QPoint(0, 25));
  }
}
BENCHMARK(BM_LevelMetersFrame)->Unit(benchmark::kMicrosecond);

// The bearing history's display over 15 minutes of a sweeping source, a run every 372 ms,
// moved on by one refresh.
void BM_HistoryRefresh(benchmark::State &run) {
  bs::BearingHistory history;
  constexpr double kRunSeconds = 16384.0 / kRate;
  const bs::CorrelationInputs inputs{500, 343.0, 1.5, true, kRate};
  double clock = 0.0;
  for (; clock < 3600.0; clock += kRunSeconds) {
    bs::CorrelationRun correlation;
    correlation.detected = std::fmod(clock, 7.0) < 5.0;
    correlation.peakValue = correlation.detected ? 600.0 + std::fmod(clock, 300.0) : 200.0;
    correlation.bearingDeg = 80.0 * std::sin(clock / 200.0);
    correlation.delayMs = 1000.0 * 1.5 / 343.0 * std::sin(*correlation.bearingDeg * 3.14159 / 180);
    correlation.bearingSdDeg = 0.5;
    history.add(correlation, inputs, static_cast<std::int64_t>(clock * kRate), clock);
  }
  bs::BearingHistoryWidget display(history);
  display.resize(620, 600);
  QImage canvas(display.size(), QImage::Format_RGB32);
  bs::HistoryFrame frame;
  frame.title = QStringLiteral("Bearing history, the last 15 min");
  for (auto _ : run) {
    frame.toS = clock;
    frame.fromS = clock - 15 * 60.0;
    display.setFrame(frame);
    bs::displayFrames::flush();
    QPainter painter(&canvas);
    display.render(&painter);
    clock += 0.5;
  }
}
BENCHMARK(BM_HistoryRefresh)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
