#include "analysis/correlation_csv.h"

#include <cstdio>

namespace bs {

CorrelationRow correlationRow(const CorrelationRun &run, std::int64_t blockEndFrame,
                              std::int32_t rate) {
  return {static_cast<double>(blockEndFrame) / rate, run.delayMs, run.peakValue, run.detected,
          run.bearingDeg};
}

std::string csvLine(const CorrelationRow &row) {
  char bearing[32] = "";
  if (row.bearingDeg) {
    std::snprintf(bearing, sizeof bearing, "%.2f", *row.bearingDeg);
  }
  constexpr const char *kFormat = "%.6f,%.4f,%.1f,%d,%s\n";
  const int detected = row.detected ? 1 : 0;
  // Sized first: a fixed decimal of a large time takes hundreds of digits.
  const int length =
      std::snprintf(nullptr, 0, kFormat, row.timeS, row.delayMs, row.peak, detected, bearing);
  std::string line(static_cast<std::size_t>(length), '\0');
  std::snprintf(line.data(), line.size() + 1, kFormat, row.timeS, row.delayMs, row.peak, detected,
                bearing);
  return line;
}

} // namespace bs
