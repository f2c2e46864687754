// Cost of a second of the simulated array's sound, eight channels at 48000 per second, next
// to its floor: drawing the same noise alone (one source sample and eight channels' own noise
// per frame, rounded to 16 bits), which any such scene must do. The scene adds the delays'
// band-limited reading and, for a moving source, finding where it made each channel's sound.
// "x_real_time" is seconds of sound made per second of one core.
#include "audio/simulated_array.h"
#include "base/rounding.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr std::int32_t kRate = 48000;
constexpr std::size_t kChannels = 8;

// Two groups of four, 300 m apart: the history spans their spread.
std::vector<bs::PlanePoint> eightPlaces() {
  return {{0, 0}, {2, 0}, {0, 2}, {2, 2}, {300, 0}, {302, 0}, {300, 2}, {302, 2}};
}

void reportSound(benchmark::State &run) {
  run.SetItemsProcessed(static_cast<std::int64_t>(run.iterations()) * kRate);
  run.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(run.iterations()), benchmark::Counter::kIsRate);
}

void BM_FloorNoiseEightChannels(benchmark::State &run) {
  std::mt19937 generator(1);
  std::normal_distribution<double> source(0.0, 3000.0);
  std::normal_distribution<double> noise(0.0, 300.0);
  std::vector<std::int16_t> second(kRate * kChannels);
  for (auto _ : run) {
    for (std::size_t f = 0; f < kRate; ++f) {
      const double heard = source(generator);
      for (std::size_t c = 0; c < kChannels; ++c) {
        second[f * kChannels + c] = bs::roundToInt16(heard + noise(generator));
      }
    }
    benchmark::DoNotOptimize(second.data());
  }
  reportSound(run);
}

void runScene(benchmark::State &run, const bs::SourcePath &path) {
  bs::SimulatedArraySound sound(kRate, eightPlaces(), 343.0, path);
  std::vector<std::int16_t> second(kRate * kChannels);
  for (auto _ : run) {
    sound.make(second);
    benchmark::DoNotOptimize(second.data());
  }
  reportSound(run);
}

void BM_SimulatedArrayStillSource(benchmark::State &run) { runScene(run, {{{150, 200}}, 0.0}); }

// Round the first group at 100 m once a minute, along a circle of 720 pieces.
void BM_SimulatedArrayCirclingSource(benchmark::State &run) {
  runScene(run, bs::circlingPath({1, 1}, 100.0, 0.0, 60.0));
}

BENCHMARK(BM_FloorNoiseEightChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimulatedArrayStillSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimulatedArrayCirclingSource)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
