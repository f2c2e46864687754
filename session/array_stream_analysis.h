#pragma once

#include "analysis/array_direction.h"
#include "analysis/array_run.h"
#include "dsp/pair_correlations.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace bs {

// What the analysis of an array's stream reads and tells.
class ArrayRunListener {
public:
  virtual ~ArrayRunListener() = default;
  // The settings of a run, read afresh for every run.
  virtual ArrayInputs arrayInputs() const = 0;
  // The clock time of the stream's frame `frame`, where the stream says.
  virtual std::optional<UtcTime> utcOfFrame(std::int64_t /*frame*/) const { return std::nullopt; }
  virtual void arrayDirected(const ArrayRun &run) = 0;
};

// The analysis of an array's stream: every channel of each frame goes into a block of its
// own, and each time the blocks are full, back to back, each group's direction is found and,
// with groups, crossed into a fix. A file and the live sound it was recorded from give the
// same runs.
class ArrayStreamAnalysis {
public:
  ArrayStreamAnalysis(ArrayGeometry geometry, std::int32_t blockSize, FftPlanning planning,
                      ArrayRunListener &listener);

  // Frames of `stride` interleaved channels, the array's in the first ones, that follow
  // `framesBefore` frames of the stream; the listener hears each block they complete. A
  // trailing part frame is ignored.
  void take(std::span<const std::int16_t> frames, std::size_t stride, std::int64_t framesBefore);
  // The blocks start empty, `blockSize` frames long from now on.
  void restart(std::int32_t blockSize);

  std::int32_t blockSize() const { return blockSize_; }
  const ArrayGeometry &geometry() const { return direction_.geometry(); }
  const ArrayDirection &direction() const { return direction_; }

private:
  void runBlock(std::int64_t blockEndFrame);

  PairCorrelations dsp_;
  ArrayRunListener &listener_;
  ArrayDirection direction_;
  std::int32_t blockSize_;
  std::vector<std::vector<std::int16_t>> blocks_;
  std::vector<std::span<const std::int16_t>> channels_;
  std::size_t filled_ = 0;
  ArrayRun run_;
};

} // namespace bs
