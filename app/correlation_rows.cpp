#include "app/correlation_rows.h"

#include "base/parse.h"

namespace bs {

CorrelationRows::CorrelationRows(const AnalysisSettings &settings, std::FILE *rows) : rows_(rows) {
  inputs_.threshold = parseWhole16(settings.threshold);
  inputs_.speedOfSound = parseDecimal(settings.speedOfSound);
  inputs_.separation = parseDecimal(settings.separation);
  inputs_.reflect = settings.reflect;
}

void CorrelationRows::correlated(const CorrelationRun &run, std::int64_t blockEndFrame) {
  ++runs_;
  detections_ += run.detected ? 1 : 0;
  char bearing[32] = "";
  if (run.bearingDeg) {
    std::snprintf(bearing, sizeof bearing, "%.2f", *run.bearingDeg);
  }
  std::fprintf(rows_, "%.6f,%.4f,%.1f,%d,%s\n", static_cast<double>(blockEndFrame) / inputs_.rate,
               run.delayMs, run.peakValue, run.detected ? 1 : 0, bearing);
}

} // namespace bs
