// The direction of a square of four transducers over a full block, next to its floor: the
// bare FFTW transforms that any steered response over the phase transform of all its pairs
// must run, one r2c of each channel and one c2r of each of the six pairs, double precision,
// planned with FFTW_MEASURE like the array's. Each method of refinement on its own, so that
// the cost of the search and the refinement over the transforms can be read off.
//
// Four channels at 48000 per second, white noise from 200 degrees; as make bench asks, the
// array's run should cost at most 1.5 times its floor.
#include "analysis/array_direction.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr std::int32_t kRate = 48000;
constexpr double kSpeedOfSound = 343.0;
constexpr double kAzimuthDeg = 200.0;
const std::array<bs::PlanePoint, 4> kSquare{{{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}}};

// White noise from kAzimuthDeg reaching each transducer of the square with its delay, to a
// fraction of a sample (by the phase of each bin), and noise of its own 10 dB down.
std::vector<std::vector<std::int16_t>> squareBlocks(std::size_t n) {
  std::mt19937 random(2026);
  std::normal_distribution<double> normal;
  std::vector<double> source(n);
  for (double &s : source) {
    s = normal(random);
  }
  fftw_complex *spectrum = fftw_alloc_complex(n / 2 + 1);
  double *signal = fftw_alloc_real(n);
  const fftw_plan forward =
      fftw_plan_dft_r2c_1d(static_cast<int>(n), signal, spectrum, FFTW_ESTIMATE);
  const fftw_plan inverse =
      fftw_plan_dft_c2r_1d(static_cast<int>(n), spectrum, signal, FFTW_ESTIMATE);
  std::copy(source.begin(), source.end(), signal);
  fftw_execute(forward);
  std::vector<std::complex<double>> bins(n / 2 + 1);
  for (std::size_t k = 0; k < bins.size(); ++k) {
    bins[k] = {spectrum[k][0], spectrum[k][1]};
  }
  const bs::PlanePoint toward = bs::compassVector(kAzimuthDeg);
  std::vector<std::vector<std::int16_t>> channels;
  for (const bs::PlanePoint &place : kSquare) {
    const double delaySamples = -(place.x * toward.x + place.y * toward.y) / kSpeedOfSound * kRate;
    for (std::size_t k = 0; k < bins.size(); ++k) {
      const std::complex<double> shifted =
          bins[k] * std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) *
                                        delaySamples / static_cast<double>(n));
      spectrum[k][0] = shifted.real();
      spectrum[k][1] = shifted.imag();
    }
    fftw_execute(inverse);
    std::vector<std::int16_t> channel(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double sample = signal[i] / static_cast<double>(n) + 0.316 * normal(random);
      channel[i] =
          static_cast<std::int16_t>(std::lround(std::clamp(sample * 5000.0, -32000.0, 32000.0)));
    }
    channels.push_back(std::move(channel));
  }
  fftw_destroy_plan(forward);
  fftw_destroy_plan(inverse);
  fftw_free(spectrum);
  fftw_free(signal);
  return channels;
}

void arrayDirection(benchmark::State &run, bs::DirectionMethod method) {
  const auto n = static_cast<std::size_t>(run.range(0));
  auto blocks = squareBlocks(n);
  std::vector<std::span<const std::int16_t>> channels(blocks.begin(), blocks.end());
  bs::ArrayLayout layout;
  layout.transducers.assign(kSquare.begin(), kSquare.end());
  bs::PairCorrelations dsp;
  bs::ArrayDirection direction(dsp, std::get<bs::ArrayGeometry>(bs::makeArrayGeometry(layout)));
  direction.setMethod(method);
  const bs::ArrayInputs inputs{100, kSpeedOfSound, kRate};
  direction.run(channels, inputs); // plans and arrays are made here, once
  std::int16_t tick = 0;
  for (auto _ : run) {
    // Each run sees a new block, as it does live, so no transform can be taken from the last.
    blocks[0][0] = ++tick;
    benchmark::DoNotOptimize(direction.run(channels, inputs).front().azimuthDeg);
  }
  const auto found = direction.run(channels, inputs).front().azimuthDeg;
  if (!found || std::fabs(*found - kAzimuthDeg) > 0.5) {
    run.SkipWithError("wrong azimuth");
  }
}
void BM_ArraySteeredPairDelays(benchmark::State &run) {
  arrayDirection(run, bs::DirectionMethod::SteeredPairDelays);
}
BENCHMARK(BM_ArraySteeredPairDelays)->Arg(16384);
void BM_ArraySteeredResponse(benchmark::State &run) {
  arrayDirection(run, bs::DirectionMethod::SteeredResponse);
}
BENCHMARK(BM_ArraySteeredResponse)->Arg(16384);
void BM_ArrayPairDelays(benchmark::State &run) {
  arrayDirection(run, bs::DirectionMethod::PairDelays);
}
BENCHMARK(BM_ArrayPairDelays)->Arg(16384);

// The steered response round the circle in 360 steps, as a window draws it a few times a
// second from the last run.
void BM_ArraySteeredResponsePicture(benchmark::State &run) {
  const auto n = static_cast<std::size_t>(run.range(0));
  const auto blocks = squareBlocks(n);
  const std::vector<std::span<const std::int16_t>> channels(blocks.begin(), blocks.end());
  bs::ArrayLayout layout;
  layout.transducers.assign(kSquare.begin(), kSquare.end());
  bs::PairCorrelations dsp;
  bs::ArrayDirection direction(dsp, std::get<bs::ArrayGeometry>(bs::makeArrayGeometry(layout)));
  direction.run(channels, {100, kSpeedOfSound, kRate});
  std::vector<double> picture(360);
  for (auto _ : run) {
    direction.steeredResponse(0, picture);
    benchmark::DoNotOptimize(picture.data());
  }
}
BENCHMARK(BM_ArraySteeredResponsePicture)->Arg(16384);

// Four r2c and six c2r of the block, each input copied from 16-bit samples.
void BM_FloorFourR2cSixC2r(benchmark::State &run) {
  const auto n = static_cast<int>(run.range(0));
  const auto blocks = squareBlocks(static_cast<std::size_t>(n));
  double *signal = fftw_alloc_real(static_cast<std::size_t>(n));
  fftw_complex *spectrum = fftw_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
  const fftw_plan forward = fftw_plan_dft_r2c_1d(n, signal, spectrum, FFTW_MEASURE);
  const fftw_plan inverse = fftw_plan_dft_c2r_1d(n, spectrum, signal, FFTW_MEASURE);
  for (auto _ : run) {
    for (const auto &channel : blocks) {
      std::copy(channel.begin(), channel.end(), signal);
      fftw_execute(forward);
    }
    for (int pair = 0; pair < 6; ++pair) {
      fftw_execute(inverse);
    }
    benchmark::DoNotOptimize(signal[0]);
  }
  fftw_destroy_plan(forward);
  fftw_destroy_plan(inverse);
  fftw_free(signal);
  fftw_free(spectrum);
}
BENCHMARK(BM_FloorFourR2cSixC2r)->Arg(16384);

} // namespace

BENCHMARK_MAIN();
