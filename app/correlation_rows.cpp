#include "app/correlation_rows.h"

namespace bs {

CorrelationRows::CorrelationRows(const CorrelationSettings &settings, std::FILE *rows)
    : rows_(rows) {
  inputs_.threshold = settings.threshold;
  inputs_.weighting = settings.weighting;
  inputs_.subsample = settings.subsample;
  inputs_.speedOfSound = settings.transducers.speedOfSound;
  inputs_.separation = settings.transducers.separation;
  inputs_.reflect = settings.transducers.reflect;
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
