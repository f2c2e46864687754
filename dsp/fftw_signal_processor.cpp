#include "dsp/fftw_signal_processor.h"

#include "dsp/vector_clones.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace bs {

namespace {

// Spectra as FFTW lays them out: bin f is (real, imaginary) at 2f and 2f + 1. Read as plain
// doubles, the loops over them take several bins at a time.
double *parts(std::complex<double> *spectrum) { return reinterpret_cast<double *>(spectrum); }

// conj(X) * Y at bin f, scaled: its inverse, sum x[i] y[i + k] / n, peaks at k where y lags
// x by k. Written out, so that swapping x and y gives exactly the conjugate, bit for bit.
struct CrossBin {
  double re;
  double im;
};
inline CrossBin crossBin(const double *x, const double *y, std::size_t f, double scale) {
  const double xr = x[2 * f], xi = x[2 * f + 1];
  const double yr = y[2 * f], yi = y[2 * f + 1];
  return {(xr * yr + xi * yi) * scale, (xr * yi - xi * yr) * scale};
}

// Of a spectrum and its conjugate, the one whose first non-zero imaginary part is positive is
// the one transformed; the other's inverse is read mirrored in time. So the result depends on
// the spectrum alone, and a spectrum and its conjugate give the same values, mirrored, bit for
// bit. Returns +1 or -1 by the first non-zero imaginary part, 0 for a real spectrum, which is
// its own conjugate.
template <typename Imag> int conjugateForm(std::size_t bins, Imag imag) {
  for (std::size_t f = 0; f < bins; ++f) {
    const double v = imag(f);
    if (v != 0.0) {
      return v > 0.0 ? 1 : -1;
    }
  }
  return 0;
}

// The first `count` lags of an inverse held in `signal`, times `scale` and then
// `coefficient`, into `out` from its first element on when `forward`, else from its last
// back: the signal itself, or mirrored in time (lag k at n - k) when `mirrored`. Returns how
// many lags there were.
BS_VECTOR_CLONES
std::size_t readLags(std::span<const double> signal, bool mirrored, double scale,
                     double coefficient, std::size_t count, double *__restrict out, bool forward) {
  const std::size_t n = signal.size();
  count = std::min(count, n);
  if (count == 0) {
    return 0;
  }
  const double *in = signal.data();
  const auto place = [&](std::size_t k, double value) {
    out[forward ? k : count - 1 - k] = value * scale * coefficient;
  };
  place(0, in[0]);
  if (mirrored) {
    for (std::size_t k = 1; k < count; ++k) {
      place(k, in[n - k]);
    }
  } else {
    for (std::size_t k = 1; k < count; ++k) {
      place(k, in[k]);
    }
  }
  return count;
}

// Two bins as FFTW lays them out, real and imaginary parts in turn.
using TwoBins = double __attribute__((vector_size(32)));

// The cross spectrum of x with y, written over y (bins of FFTW's layout), its imaginary
// parts times `sign`: the plain weighting. Two bins at a time, as crossBin works them out:
// the products of the real and the imaginary parts, added and subtracted (a subtraction is
// the addition of the negated product, exactly), and scaled, the imaginary part by the scale
// with its sign (exactly the scaled part with its sign).
BS_VECTOR_CLONES
void plainCross(const double *__restrict x, double *__restrict y, std::size_t bins, double scale,
                double sign) {
  const TwoBins scales{scale, sign * scale, scale, sign * scale};
  const TwoBins signs{1.0, -1.0, 1.0, -1.0};
  std::size_t f = 0;
  for (; f + 2 <= bins; f += 2) {
    TwoBins xs, ys;
    std::memcpy(&xs, x + 2 * f, sizeof xs);
    std::memcpy(&ys, y + 2 * f, sizeof ys);
    const TwoBins straight = xs * ys;                                         // xr yr, xi yi
    const TwoBins crossed = xs * __builtin_shufflevector(ys, ys, 1, 0, 3, 2); // xr yi, xi yr
    const TwoBins first = __builtin_shufflevector(straight, crossed, 0, 4, 2, 6);
    const TwoBins second = __builtin_shufflevector(straight, crossed, 1, 5, 3, 7);
    const TwoBins bin = (first + second * signs) * scales;
    std::memcpy(y + 2 * f, &bin, sizeof bin);
  }
  for (; f < bins; ++f) {
    const CrossBin bin = crossBin(x, y, f, scale);
    y[2 * f] = bin.re;
    y[2 * f + 1] = sign * bin.im;
  }
}

struct CrossScales {
  double scale;
  double sign;
  double floor;
};

// Bins weighted at a time before their weights are summed: the weighting of a run of bins
// is taken several at a time, and the sum, which must be added in the order of the bins to
// give WeightSum's result to the last bit, follows alongside from the run before.
constexpr std::size_t kWeightedRun = 64;

// The weighting of `count` bins from `first` on as phaseTransformBin weights a bin with a floor
// above 0, written as plainCross writes them; their weights go to `weights`.
BS_VECTOR_CLONES
void phaseTransformRun(const double *__restrict x, double *__restrict y, std::size_t first,
                       std::size_t count, const CrossScales &scales, double *__restrict weights) {
#pragma omp simd
  for (std::size_t i = 0; i < count; ++i) {
    const CrossBin bin = crossBin(x, y, first + i, scales.scale);
    const double magnitude = std::sqrt(bin.re * bin.re + bin.im * bin.im);
    const double weight = 1.0 / std::max(magnitude, scales.floor);
    y[2 * (first + i)] = bin.re * weight;
    y[2 * (first + i) + 1] = scales.sign * (bin.im * weight);
    weights[i] = magnitude * weight;
  }
}

// The phase transform's cross spectrum over y as plainCross writes it, and the coefficients'
// scale that WeightSum gives for its weights. The floor is above 0, as that of two blocks
// that vary is.
double phaseTransformCross(const double *x, double *y, std::size_t bins, const CrossScales &scales,
                           std::size_t length) {
  std::array<double, kWeightedRun> weights{};
  WeightSum sum(length);
  for (std::size_t first = 0; first < bins; first += kWeightedRun) {
    const std::size_t count = std::min(kWeightedRun, bins - first);
    phaseTransformRun(x, y, first, count, scales, weights.data());
    for (std::size_t i = 0; i < count; ++i) {
      sum.add(first + i, weights[i]);
    }
  }
  return sum.coefficientScale();
}

// The int16 samples as the transform's input, converted in place.
void load(RealFft &fft, std::span<const std::int16_t> block) {
  std::copy(block.begin(), block.end(), fft.signal().begin());
}

// A block can be correlated when it is long enough to transform and neither channel is
// without variation: such a block is like no other, whatever rounding leaves in its spectrum.
bool correlatable(std::size_t length, const BlockMoments &x, const BlockMoments &y) {
  return length >= 2 && x.energyAboutMean() > 0.0 && y.energyAboutMean() > 0.0;
}

// The two samples of a pair read as one 32-bit word, each sign-extended by shifts: a
// compiler takes the pairs several at a time this way, where it would shuffle 16-bit
// samples apart.
constexpr bool kLeftInLowHalf = std::endian::native == std::endian::little;
inline std::int32_t lowHalf(std::int32_t word) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(word) << 16) >> 16;
}
inline std::int32_t highHalf(std::int32_t word) { return word >> 16; }

// The left and the right samples of the pairs into `left` and `right` as the transforms'
// input, and their moments, in one pass. The sums are whole numbers below 2^53 (65535 squares
// of at most 2^30), which doubles hold exactly in any order of adding: so they may be added in
// vector lanes and still equal blockMoments's. Where the processor has AVX-512 or AVX2 the
// pass uses it.
BS_VECTOR_CLONES
std::array<BlockMoments, 2> loadPairs(std::span<const std::int16_t> pairs, std::span<double> left,
                                      std::span<double> right) {
  const std::size_t count = pairs.size() / 2;
  double sumLeft = 0.0, sumRight = 0.0, squaresLeft = 0.0, squaresRight = 0.0;
  const std::int16_t *in = pairs.data();
  double *__restrict x = left.data();
  double *__restrict y = right.data();
#pragma omp simd reduction(+ : sumLeft, sumRight, squaresLeft, squaresRight)
  for (std::size_t i = 0; i < count; ++i) {
    std::int32_t word;
    std::memcpy(&word, in + 2 * i, sizeof word);
    const double l = kLeftInLowHalf ? lowHalf(word) : highHalf(word);
    const double r = kLeftInLowHalf ? highHalf(word) : lowHalf(word);
    x[i] = l;
    y[i] = r;
    sumLeft += l;
    sumRight += r;
    squaresLeft += l * l;
    squaresRight += r * r;
  }
  const auto whole = [](double exact) { return static_cast<std::int64_t>(exact); };
  return {BlockMoments{whole(sumLeft), whole(squaresLeft), count},
          BlockMoments{whole(sumRight), whole(squaresRight), count}};
}

} // namespace

struct FftwSignalProcessor::Workspace {
  Workspace(std::size_t length, FftPlanning planning)
      : first(length, planning, FftLayout::InPlace), second(length, planning, FftLayout::InPlace) {}

  // The two blocks of a pair, each transformed in place; the second's array then takes the
  // cross spectrum and its inverse.
  RealFft first;
  RealFft second;
};

FftwSignalProcessor::FftwSignalProcessor(FftPlanning planning) : planning_(planning) {}
FftwSignalProcessor::~FftwSignalProcessor() = default;

FftwSignalProcessor::Workspace &FftwSignalProcessor::workspaceFor(std::size_t length) {
  auto &work = workspaces_[length];
  if (!work) {
    work = std::make_unique<Workspace>(length, planning_);
  }
  return *work;
}

void FftwSignalProcessor::correlateBothWays(std::span<const std::int16_t> x,
                                            std::span<const std::int16_t> y, std::size_t length,
                                            std::span<double> lags, CrossWeighting weighting) {
  const std::size_t n = std::min(x.size(), y.size());
  length = std::max(length, n);
  x = x.first(n);
  y = y.first(n);
  const BlockMoments momentsX = blockMoments(x);
  const BlockMoments momentsY = blockMoments(y);
  if (!correlatable(length, momentsX, momentsY)) {
    std::fill(lags.begin(), lags.end(), 0.0);
    return;
  }
  Workspace &work = workspaceFor(length);
  load(work.first, x);
  load(work.second, y);
  correlateLoaded(work, n, length, momentsX, momentsY, lags, weighting);
}

void FftwSignalProcessor::correlatePairs(std::span<const std::int16_t> pairs, std::size_t length,
                                         std::span<double> lags, CrossWeighting weighting) {
  const std::size_t n = pairs.size() / 2;
  length = std::max(length, n);
  if (length < 2) {
    std::fill(lags.begin(), lags.end(), 0.0);
    return;
  }
  Workspace &work = workspaceFor(length);
  const auto [momentsX, momentsY] = loadPairs(pairs, work.first.signal(), work.second.signal());
  if (!correlatable(length, momentsX, momentsY)) {
    std::fill(lags.begin(), lags.end(), 0.0);
    return;
  }
  correlateLoaded(work, n, length, momentsX, momentsY, lags, weighting);
}

void FftwSignalProcessor::correlateLoaded(Workspace &work, std::size_t sound, std::size_t length,
                                          const BlockMoments &momentsX,
                                          const BlockMoments &momentsY, std::span<double> lags,
                                          CrossWeighting weighting) {
  const double energyX = momentsX.energyAboutMean();
  const double energyY = momentsY.energyAboutMean();
  const bool phaseTransform = weighting == CrossWeighting::PhaseTransform;
  const double floor = phaseTransform ? phaseTransformFloor(energyX, energyY, length) : 0.0;
  transformAboutMean(work.first, sound, momentsX.mean());
  transformAboutMean(work.second, sound, momentsY.mean());
  const double *spectrumX = parts(work.first.spectrum().data());
  // The spectrum of y, overwritten bin by bin with the cross spectrum, the inverse's input.
  double *spectrum = parts(work.second.spectrum().data());
  const std::size_t bins = work.second.binCount();
  const double scale = 1.0 / static_cast<double>(length);
  const auto weighted = [&](std::size_t f) {
    const CrossBin bin = crossBin(spectrumX, spectrum, f, scale);
    if (!phaseTransform) {
      return WeightedBin{bin.re, bin.im, 0.0};
    }
    return phaseTransformBin(bin.re, bin.im, floor);
  };
  const int form = conjugateForm(bins, [&](std::size_t f) { return weighted(f).im; });
  const double sign = form < 0 ? -1.0 : 1.0;
  double coefficient = 0.0;
  if (phaseTransform) {
    coefficient = phaseTransformCross(spectrumX, spectrum, bins, {scale, sign, floor}, length);
  } else {
    plainCross(spectrumX, spectrum, bins, scale, sign);
    coefficient = static_cast<double>(length) / std::sqrt(energyX * energyY);
  }
  work.second.inverse();

  // x with y is the transformed spectrum (or its conjugate), y with x the other of the pair.
  const std::size_t m = lags.size() / 2;
  const auto signal = work.second.signal();
  const std::size_t written =
      readLags(signal, form < 0, scale, coefficient, m, lags.data() + m, true);
  readLags(signal, form > 0, scale, coefficient, m, lags.data() + m - std::min(m, signal.size()),
           false);
  // Lags beyond the block's length, if asked for, hold nothing.
  std::fill(lags.begin(), lags.begin() + static_cast<std::ptrdiff_t>(m - written), 0.0);
  std::fill(lags.begin() + static_cast<std::ptrdiff_t>(m + written), lags.end(), 0.0);
}

} // namespace bs
