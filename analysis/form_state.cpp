#include "analysis/form_state.h"

#include <algorithm>

namespace bs {

void FormState::restartBlock(std::int32_t length) {
  blockLen = std::max<std::int32_t>(length, 1);
  leftBlock.assign(static_cast<std::size_t>(blockLen), 0);
  rightBlock.assign(static_cast<std::size_t>(blockLen), 0);
  blockFill = 0;
  correlating = false;
}

double averagingCoefficient(std::int32_t averagingSeconds, std::int32_t spectrumRate) {
  const std::int64_t product =
      static_cast<std::int64_t>(std::max<std::int32_t>(averagingSeconds, 1)) *
      std::max<std::int32_t>(spectrumRate, 1);
  return 100.0 / static_cast<double>(product);
}

} // namespace bs
