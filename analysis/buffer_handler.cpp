#include "analysis/buffer_handler.h"

#include "dsp/level_meter.h"

#include <algorithm>

namespace bs {

void BufferHandler::handle(const StreamBuffer &buffer) {
  if (traits_.recordsFirst && port_.saving()) {
    port_.saveBuffer(buffer);
  }

  // The buffer stays put and unchanged while it is handled, so its samples are read in place.
  const auto byteCount = static_cast<std::size_t>(parseWaveHeader(buffer));
  const std::span<const std::int16_t> samples = buffer.samples().first(byteCount / 2);

  port_.feedSpectrogram(samples);

  const bool storing = gateOpen();
  visitPairs(samples, storing);
  if (storing && state_.blockFill >= state_.blockLen - 1) {
    port_.crossCorrelate();
  }
  showLevels();
}

bool BufferHandler::gateOpen() const {
  return port_.stereoInput() && port_.correlationOn() && !state_.correlating;
}

void BufferHandler::visitPairs(std::span<const std::int16_t> samples, bool storing) {
  if (storing) {
    // Pairs go into the block while it has room; the rest of the buffer is only metered.
    const auto room =
        static_cast<std::size_t>(std::max<std::int32_t>(state_.blockLen - 1 - state_.blockFill, 0));
    const std::size_t stored = std::min(samples.size() / 2, room);
    const auto at = static_cast<std::size_t>(state_.blockFill);
    for (std::size_t p = 0; p < stored; ++p) {
      state_.leftBlock[at + p] = samples[2 * p];
      state_.rightBlock[at + p] = samples[2 * p + 1];
    }
    state_.blockFill += static_cast<std::int32_t>(stored);
  }
  meterPairs(state_.meanPower, state_.aveCoef, samples);
}

void BufferHandler::showLevels() {
  const double leftRms = port_.showRms(0, rmsThousands(state_.meanPower[0]));
  const double rightRms = port_.showRms(1, rmsThousands(state_.meanPower[1]));
  port_.showDecibels(0, levelDecibels(leftRms));
  port_.showDecibels(1, levelDecibels(rightRms));
}

} // namespace bs
