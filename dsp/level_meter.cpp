#include "dsp/level_meter.h"

#include <algorithm>
#include <cmath>

namespace bs {

double averagingCoefficient(std::int32_t averagingSeconds, std::int32_t spectrumRate) {
  const std::int64_t product =
      static_cast<std::int64_t>(std::max<std::int32_t>(averagingSeconds, 1)) *
      std::max<std::int32_t>(spectrumRate, 1);
  return 100.0 / static_cast<double>(product);
}

void meterPairs(std::array<double, 2> &meanPower, double coefficient,
                std::span<const std::int16_t> interleaved) {
  constexpr std::size_t kRun = 8;
  const std::size_t pairs = interleaved.size() / 2;
  std::size_t p = 0;
  if (pairs >= kRun) {
    // After a run of eight pairs x1..x8 the mean is m * k^8 + c * sum k^(8-j) * xj^2, with
    // k = 1 - c: one multiply-add per run carries the mean, the rest is independent work.
    const double keep = 1.0 - coefficient;
    std::array<double, kRun> weight{};
    double keepRun = 1.0;
    for (std::size_t j = kRun; j-- > 0;) {
      weight[j] = coefficient * keepRun;
      keepRun *= keep;
    }
    double left = meanPower[0];
    double right = meanPower[1];
    // The samples are converted a chunk of runs at a time, apart from the sums, so that the
    // conversion too takes several samples at once.
    constexpr std::size_t kChunkRuns = 16;
    std::array<double, 2 * kRun * kChunkRuns> values;
    while (p + kRun <= pairs) {
      const std::size_t runs = std::min((pairs - p) / kRun, kChunkRuns);
      const std::size_t count = 2 * kRun * runs;
      const std::int16_t *samples = interleaved.data() + 2 * p;
      for (std::size_t i = 0; i < count; ++i) {
        values[i] = samples[i];
      }
      for (std::size_t r = 0; r < runs; ++r) {
        const double *run = values.data() + 2 * kRun * r;
        double leftSum = 0.0;
        double rightSum = 0.0;
        for (std::size_t j = 0; j < kRun; ++j) {
          leftSum += weight[j] * run[2 * j] * run[2 * j];
          rightSum += weight[j] * run[2 * j + 1] * run[2 * j + 1];
        }
        left = left * keepRun + leftSum;
        right = right * keepRun + rightSum;
      }
      p += kRun * runs;
    }
    meanPower = {left, right};
  }
  for (; p < pairs; ++p) {
    meterPair(meanPower, coefficient, interleaved[2 * p], interleaved[2 * p + 1]);
  }
}

double rmsThousands(double meanPower) { return std::sqrt(std::max(meanPower, 0.0)) / 1000.0; }

double levelDecibels(double rmsBoxValue) {
  if (!(rmsBoxValue > 0.0)) {
    return kSilenceDb;
  }
  return std::clamp(20.0 * std::log10(rmsBoxValue), kSilenceDb, kLoudestDb);
}

} // namespace bs
