#pragma once

#include "analysis/array_run.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bs {

// What the analysis of a recording of an array needs.
struct ArrayAnalysisSettings {
  ArrayGeometry geometry;
  double speedOfSound = 0.0;
  std::int16_t threshold = 0;
  std::int32_t blockSize = 0;
};

struct ArrayFileResult {
  std::int64_t runs = 0;
  std::int64_t detections = 0;
  std::int64_t fixes = 0;
  std::int64_t frames = 0;
  std::int32_t rate = 0;
  // Why the file could not be read, or not to its end; the rows before are written.
  std::string readFault;
  // Why the rows could not be written.
  std::string writeFault;
};

// Reads the file's first channels, one for each transducer, in blocks of blockSize frames
// back to back, and writes the header (when `header`) and one row per block (or per group and
// block) to `rows`; a last block that the file does not fill is not analyzed. The runs also go
// into `kept` when given.
ArrayFileResult analyzeArrayFile(const ArrayAnalysisSettings &settings, const std::string &path,
                                 std::FILE *rows, bool header = true,
                                 std::vector<ArrayRun> *kept = nullptr);

} // namespace bs
