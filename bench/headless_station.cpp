// The listening station per second of live sound, as a multiple of real time (x_real_time):
// 43 buffers of 4096 bytes through the spectrum, the equalizer, the buffer handler with its
// correlation runs and, in the first case, the recorder writing the wave file. Next to them
// the floor: the bare FFTW transforms that one second needs, the correlation's two r2c and one
// c2r of 16384 points per block of 16383 pairs and the spectrum's 256-point r2c of each
// channel at every half-overlapped step.
#include "app/headless_station.h"
#include "bench/fftw_floor.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kBufferBytes = 4096;
constexpr int kBuffersPerSecond = (kRate * 4 + kBufferBytes - 1) / kBufferBytes;

std::vector<std::int16_t> noise(std::size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> normal(0.0, 3000.0);
  std::vector<std::int16_t> samples(n);
  for (auto &s : samples) {
    s = static_cast<std::int16_t>(std::clamp(normal(generator), -32768.0, 32767.0));
  }
  return samples;
}

// A sound board that always has the next buffer ready: ten seconds of noise, over and over.
class ReadyCapture final : public bs::CaptureDevice {
public:
  std::int32_t sampleRate() const override { return rate_; }
  void setSampleRate(std::int32_t rate) override { rate_ = rate; }
  bs::ChannelMode mode() const override { return bs::ChannelMode::Stereo; }
  bs::WaveFormat waveFormat() const override { return {rate_, 2, 16}; }
  std::int32_t bufferSize() const override { return kBufferBytes; }
  std::uint32_t state() const override { return running_ ? kRunningFlag : 0u; }
  void start() override { running_ = true; }
  void stop() override { running_ = false; }
  bool nextBuffer(bs::StreamBuffer &buffer) override {
    buffer.resize(kBufferBytes);
    const auto samples = buffer.samples();
    if (next_ + samples.size() > sound_.size()) {
      next_ = 0;
    }
    std::copy_n(sound_.begin() + static_cast<std::ptrdiff_t>(next_), samples.size(),
                samples.begin());
    next_ += samples.size();
    return true;
  }
  std::uint64_t droppedFrames() const override { return 0; }
  std::string name() const override { return "ready"; }
  std::string lastError() const override { return {}; }

private:
  std::int32_t rate_ = kRate;
  bool running_ = false;
  std::vector<std::int16_t> sound_ = noise(static_cast<std::size_t>(kRate) * 2 * 10, 7);
  std::size_t next_ = 0;
};

void runStation(benchmark::State &run, bool recording) {
  const auto folder = std::filesystem::temp_directory_path() / "bs_bench_station";
  bs::StationSettings settings;
  if (recording) {
    settings.recordFolder = folder.string();
    settings.limitKb = 10000; // keeps the files small while the benchmark runs
  }
  std::FILE *devNull = std::fopen("/dev/null", "w");
  {
    ReadyCapture capture;
    bs::HeadlessStation station(settings, capture, devNull, devNull);
    station.start();
    station.poll(kBuffersPerSecond * 2); // the first block plans its transforms
    for (auto _ : run) {
      station.poll(kBuffersPerSecond);
    }
    run.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(run.iterations()), benchmark::Counter::kIsRate);
  }
  std::fclose(devNull);
  std::filesystem::remove_all(folder);
}

void BM_StationOneSecondRecording(benchmark::State &run) { runStation(run, true); }
BENCHMARK(BM_StationOneSecondRecording)->Unit(benchmark::kMillisecond);

void BM_StationOneSecond(benchmark::State &run) { runStation(run, false); }
BENCHMARK(BM_StationOneSecond)->Unit(benchmark::kMillisecond);

void BM_FloorOneSecond(benchmark::State &run) {
  FftwFloor correlation(16384, FFTW_MEASURE);
  FftwFloor spectrum(256, FFTW_MEASURE);
  const auto block = noise(16384, 2);
  const std::span<const std::int16_t> window(block.data(), 256);
  constexpr double kBlocksPerSecond = static_cast<double>(kRate) / 16383;
  constexpr int kSpectrumSteps = kRate / 128;
  double blocks = 0;
  for (auto _ : run) {
    for (blocks += kBlocksPerSecond; blocks >= 1; blocks -= 1) {
      correlation.correlate(block, block);
    }
    for (int step = 0; step < kSpectrumSteps; ++step) {
      spectrum.correlate(window, window); // two r2c: one per channel (and a c2r to spare)
    }
    benchmark::DoNotOptimize(correlation.firstOutput());
    benchmark::DoNotOptimize(spectrum.firstOutput());
  }
  run.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(run.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FloorOneSecond)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
