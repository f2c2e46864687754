#include "dsp/pair_correlations.h"

#include "dsp/signal_processor.h"
#include "dsp/vector_clones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

// The passes over a block's samples and bins are built for the widest vectors the processor
// has, with their sums in fixed lanes, so that every build gives the same bits.

namespace bs {

namespace {

// The lanes a sum over the bins is kept in, added together in one order at the end: one
// vector of AVX-512, two of AVX2.
constexpr std::size_t kLanes = 8;
using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));
// Bins of every channel's weights taken at a time for the sums of their products: few enough
// to stay in the first cache while each pair of channels reads them.
constexpr std::size_t kProductChunk = 256;

// The samples as the transform's input and their moments, in one pass. The sums are whole
// numbers, added in vector lanes of doubles, which hold them exactly in any order below 2^53:
// a chunk of 2^20 squares of at most 2^30 stays below it.
BS_VECTOR_CLONES
BlockMoments loadSamples(std::span<const std::int16_t> sound, double *signal) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  BlockMoments moments{0, 0, sound.size()};
  const std::int16_t *in = sound.data();
  for (std::size_t from = 0; from < sound.size(); from += kChunk) {
    const std::size_t to = std::min(sound.size(), from + kChunk);
    double sum = 0.0, squares = 0.0;
#pragma omp simd reduction(+ : sum, squares)
    for (std::size_t i = from; i < to; ++i) {
      const double s = in[i];
      signal[i] = s;
      sum += s;
      squares += s * s;
    }
    moments.sum += static_cast<std::int64_t>(sum);
    moments.squares += static_cast<std::int64_t>(squares);
  }
  return moments;
}

// FFTW's spectrum, bin f at (2f, 2f + 1), into unit magnitude above the floor and below it
// its magnitude over the floor, as phaseTransformBin does bin by bin (the same operations,
// so the same bits), kept apart as the real parts, the imaginary parts and what is left of
// each magnitude: the pairs' loop over them then takes several bins at a time.
BS_VECTOR_CLONES
void weighBins(const double *spectrum, std::size_t bins, double floor, double *re, double *im,
               double *weight) {
#pragma omp simd
  for (std::size_t f = 0; f < bins; ++f) {
    const double r = spectrum[2 * f], i = spectrum[2 * f + 1];
    const double magnitude = std::sqrt(r * r + i * i);
    // The floor is above 0, and so is the divisor.
    const double scale = 1.0 / (magnitude > floor ? magnitude : floor);
    re[f] = r * scale;
    im[f] = i * scale;
    weight[f] = magnitude * scale;
  }
}

// conj(X) * Y bin by bin into FFTW's layout: its inverse peaks at k where y lags x by k.
BS_VECTOR_CLONES
void crossSpectrum(const double *xr, const double *xi, const double *yr, const double *yi,
                   std::size_t bins, double *cross) {
#pragma omp simd
  for (std::size_t f = 0; f < bins; ++f) {
    cross[2 * f] = xr[f] * yr[f] + xi[f] * yi[f];
    cross[2 * f + 1] = xr[f] * yi[f] - xi[f] * yr[f];
  }
}

// The products a[f] * b[f] from `from` to before `to` added into the lanes, the lane of each
// by its place in the run, so that the sum comes out the same on every processor.
BS_VECTOR_CLONES
void addProducts(const double *a, const double *b, std::size_t from, std::size_t to,
                 std::array<double, kLanes> &lanes) {
  Lanes sums;
  std::memcpy(&sums, lanes.data(), sizeof sums);
  std::size_t f = from;
  for (; f + kLanes <= to; f += kLanes) {
    Lanes x, y;
    std::memcpy(&x, a + f, sizeof x);
    std::memcpy(&y, b + f, sizeof y);
    sums += x * y;
  }
  for (std::size_t k = 0; f < to; ++f, ++k) {
    sums[k] += a[f] * b[f];
  }
  std::memcpy(lanes.data(), &sums, sizeof sums);
}

// The inverse's circular lags, scaled, onto the lag axis of 2m elements: lag k at m + k, lag
// -k at m - 1 - k, which lies at n - k of the inverse (the zero lag at 0, twice).
BS_VECTOR_CLONES
void readLagAxis(const double *signal, std::size_t n, double scale, double *lags, std::size_t m) {
  for (std::size_t e = 0; e + 1 < m; ++e) {
    lags[e] = signal[n - m + 1 + e] * scale;
  }
  lags[m - 1] = signal[0] * scale;
  for (std::size_t k = 0; k < m; ++k) {
    lags[m + k] = signal[k] * scale;
  }
}

double laneSum(const std::array<double, kLanes> &lanes) {
  double sum = 0.0;
  for (const double lane : lanes) {
    sum += lane;
  }
  return sum;
}

} // namespace

struct PairCorrelations::Workspace {
  Workspace(std::size_t blockLength, FftPlanning planning)
      : length(blockLength), bins(blockLength / 2 + 1), fft(blockLength, planning) {}

  // Room for `count` channels, the ones the pairs of the block now read.
  void holdChannels(std::size_t count) {
    while (channels.size() < count) {
      channels.emplace_back(3 * bins, 0.0);
    }
    transformed = count;
  }

  // A channel's weighted spectrum: the real parts, the imaginary parts, and what the weighting
  // left of each bin's magnitude, one after the other.
  const double *re(std::size_t c) const { return channels[c].data(); }
  const double *im(std::size_t c) const { return channels[c].data() + bins; }
  const double *weight(std::size_t c) const { return channels[c].data() + 2 * bins; }

  // The sum of the products of two channels' weights over the bins between the ends, each of
  // which stands for itself and its mirror image: the pair's weighting sums to twice it and
  // the ends. Worked out for every pair of the block's channels at once, a few bins of all
  // their weights at a time, so that each channel's weights are read once.
  void sumWeightProducts();
  double sumBetween(std::size_t x, std::size_t y) const;

  std::size_t length;
  std::size_t bins;
  // Each channel's transform in turn, then each pair's cross spectrum and its inverse; apart,
  // so that the inverse runs from the spectrum to the signal as the forward does back.
  RealFft fft;
  std::vector<std::vector<double>> channels;
  std::size_t transformed = 0;
  // sumBetween's sums, channel by channel.
  std::vector<double> products;
  std::vector<std::array<double, kLanes>> productLanes;
};

void PairCorrelations::Workspace::sumWeightProducts() {
  const std::size_t count = transformed;
  products.assign(count * count, 0.0);
  productLanes.assign(count * count, {});
  for (std::size_t from = 1; from + 1 < bins; from += kProductChunk) {
    const std::size_t to = std::min(bins - 1, from + kProductChunk);
    for (std::size_t x = 0; x < count; ++x) {
      for (std::size_t y = x + 1; y < count; ++y) {
        addProducts(weight(x), weight(y), from, to, productLanes[x * count + y]);
      }
    }
  }
  for (std::size_t x = 0; x < count; ++x) {
    for (std::size_t y = x + 1; y < count; ++y) {
      products[x * count + y] = products[y * count + x] = laneSum(productLanes[x * count + y]);
    }
  }
}

double PairCorrelations::Workspace::sumBetween(std::size_t x, std::size_t y) const {
  if (x != y) {
    return products[x * transformed + y];
  }
  // A channel with itself, which no array asks for, is summed when it is asked for.
  std::array<double, kLanes> lanes{};
  addProducts(weight(x), weight(x), 1, bins - 1, lanes);
  return laneSum(lanes);
}

PairCorrelations::PairCorrelations(FftPlanning planning) : planning_(planning) {}
PairCorrelations::~PairCorrelations() = default;

PairCorrelations::Workspace &PairCorrelations::workspaceFor(std::size_t length,
                                                            std::size_t channels) {
  auto &work = workspaces_[length];
  if (!work) {
    work = std::make_unique<Workspace>(length, planning_);
  }
  work->holdChannels(channels);
  return *work;
}

void PairCorrelations::transform(std::span<const std::span<const std::int16_t>> channels) {
  if (channels.empty() || channels.front().size() < 2) {
    current_ = nullptr;
    return;
  }
  Workspace &work = workspaceFor(channels.front().size(), channels.size());
  current_ = &work;
  for (std::size_t c = 0; c < channels.size(); ++c) {
    double *spectrum = work.channels[c].data();
    const std::span<const std::int16_t> sound =
        channels[c].first(std::min(channels[c].size(), work.length));
    const BlockMoments moments = loadSamples(sound, work.fft.signal().data());
    const double energy = moments.energyAboutMean();
    if (!(energy > 0.0)) {
      std::fill(work.channels[c].begin(), work.channels[c].end(), 0.0);
      continue;
    }
    transformAboutMean(work.fft, sound.size(), moments.mean());
    // The magnitude a bin would have if the block's power were spread evenly is the root of
    // its energy: the pair's floor is the product of its channels'.
    const double floor = std::sqrt(kPhaseTransformFloor * energy);
    weighBins(reinterpret_cast<const double *>(work.fft.spectrum().data()), work.bins, floor,
              spectrum, spectrum + work.bins, spectrum + 2 * work.bins);
  }
  work.sumWeightProducts();
}

void PairCorrelations::correlate(ChannelPair pair, std::span<double> lags) {
  if (current_ == nullptr || pair.first >= current_->transformed ||
      pair.second >= current_->transformed) {
    std::fill(lags.begin(), lags.end(), 0.0);
    return;
  }
  Workspace &work = *current_;
  const std::size_t n = work.length, bins = work.bins;
  const std::size_t x = pair.first, y = pair.second;
  auto *cross = reinterpret_cast<double *>(work.fft.spectrum().data());
  crossSpectrum(work.re(x), work.im(x), work.re(y), work.im(y), bins, cross);
  // The bins between the ends, summed at once, count as any of them does.
  WeightSum sum(n);
  sum.add(0, work.weight(x)[0] * work.weight(y)[0]);
  sum.add(1, work.sumBetween(x, y));
  sum.add(bins - 1, work.weight(x)[bins - 1] * work.weight(y)[bins - 1]);
  const double scale = sum.coefficientScale() / static_cast<double>(n);
  const std::size_t m = std::min(lags.size() / 2, n / 2);
  std::fill(lags.begin() + static_cast<std::ptrdiff_t>(2 * m), lags.end(), 0.0);
  if (scale == 0.0 || m == 0) {
    std::fill(lags.begin(), lags.begin() + static_cast<std::ptrdiff_t>(2 * m), 0.0);
    return;
  }
  work.fft.inverse();
  readLagAxis(work.fft.signal().data(), n, scale, lags.data(), m);
}

} // namespace bs
