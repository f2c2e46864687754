#pragma once

#include "analysis/array_direction.h"
#include "analysis/bearing_fix.h"
#include "base/clock_time.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace bs {

// One block of an array's sound: each group's direction and, with groups, where their
// bearings cross.
struct ArrayRun {
  // The block's end in seconds of the stream, and in its frames.
  double timeS = 0.0;
  std::int64_t blockEndFrame = 0;
  std::vector<GroupDirection> directions;
  BearingFix fix;
  // The clock time of the block's end, when the stream says when it started.
  std::optional<UtcTime> utc;
};

} // namespace bs
