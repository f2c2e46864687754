// Speed of the analysis per buffer and per block, each next to its floor: the bare FFTW
// transforms that any frequency-domain correlation of the same length must run.
#include "analysis/buffer_handler.h"
#include "bench/fftw_floor.h"
#include "dsp/fftw_signal_processor.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>
#include <vector>

namespace {

std::vector<std::int16_t> noise(std::size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> uniform(-8000, 8000);
  std::vector<std::int16_t> samples(n);
  for (auto &s : samples) {
    s = static_cast<std::int16_t>(uniform(generator));
  }
  return samples;
}

class NullPort final : public bs::BufferHandlerPort {
public:
  explicit NullPort(bs::FormState &state) : state_(state) {}
  bool saving() const override { return false; }
  void saveBuffer(const bs::StreamBuffer &) override {}
  void feedSpectrogram(std::span<const std::int16_t> samples) override {
    benchmark::DoNotOptimize(samples.data());
  }
  bool stereoInput() const override { return true; }
  bool correlationOn() const override { return true; }
  void crossCorrelate() override { state_.blockFill = 0; }
  double showRms(int, double rms) override { return rms; }
  void showDecibels(int, double decibels) override { benchmark::DoNotOptimize(decibels); }

private:
  bs::FormState &state_;
};

void BM_BufferHandler4096Bytes(benchmark::State &run) {
  bs::FormState state;
  state.aveCoef = bs::averagingCoefficient(10, 44100);
  NullPort port(state);
  bs::BufferHandler handler(state, port, bs::kLiveBufferHandler);
  bs::StreamBuffer buffer(4096);
  const auto samples = noise(2048, 1);
  std::copy(samples.begin(), samples.end(), buffer.samples().begin());
  for (auto _ : run) {
    handler.handle(buffer);
  }
  run.SetBytesProcessed(static_cast<std::int64_t>(run.iterations()) * 4096);
}
BENCHMARK(BM_BufferHandler4096Bytes);

// Floor for one cross-spectrum + inverse pair: the two r2c and the one c2r that any
// frequency-domain correlation of two fresh blocks of that length runs.
void BM_FloorFftw2R2c1C2r16384(benchmark::State &run) {
  FftwFloor floor(16384, FFTW_MEASURE);
  const auto samples = noise(16384, 2);
  for (auto _ : run) {
    floor.correlate(samples, samples);
    benchmark::DoNotOptimize(floor.firstOutput());
  }
}
BENCHMARK(BM_FloorFftw2R2c1C2r16384);

// One cross-spectrum + inverse pair on fresh blocks (no spectra to reuse).
void BM_CrossSpectrumInverse16384(benchmark::State &run) {
  const std::size_t n = 16384;
  bs::FftwSignalProcessor dsp;
  auto x = noise(n, 3);
  auto y = noise(n, 4);
  std::vector<double> re(n / 2 + 1), im(n / 2 + 1), a(n), b(n);
  std::int16_t tick = 0;
  for (auto _ : run) {
    x[0] = ++tick; // new blocks every time: both forward transforms run
    y[0] = tick;
    dsp.crossSpectrum(x, y, re, im);
    dsp.inverseTransform(re, im, a, b);
    benchmark::DoNotOptimize(a[0]);
  }
}
BENCHMARK(BM_CrossSpectrumInverse16384);

} // namespace

BENCHMARK_MAIN();
