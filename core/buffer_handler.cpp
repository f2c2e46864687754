#include "core/buffer_handler.h"

#include "core/level_meter.h"

namespace bs {

void BufferHandler::handle(const StreamBuffer &buffer) {
  if (traits_.recordsFirst && state_.savingActive) {
    port_.saveBuffer(buffer);
  }

  const std::int32_t byteCount = parseWaveHeader(buffer);
  copy_.resize(static_cast<std::size_t>(byteCount / 2));
  const std::int32_t copied = copyWaveHeader(buffer, copy_, byteCount);
  const std::span<const std::int16_t> samples(copy_.data(), static_cast<std::size_t>(copied / 2));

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
  const std::size_t pairs = samples.size() / 2;
  const std::int32_t lastStorable = state_.blockLen - 1;
  for (std::size_t p = 0; p < pairs; ++p) {
    const std::int16_t left = samples[2 * p];
    const std::int16_t right = samples[2 * p + 1];
    if (storing && state_.blockFill < lastStorable) {
      const auto at = static_cast<std::size_t>(state_.blockFill);
      state_.leftBlock[at] = left;
      state_.rightBlock[at] = right;
      ++state_.blockFill;
    }
    meterPair(state_.meanPower, state_.aveCoef, left, right);
  }
}

void BufferHandler::showLevels() {
  const double leftRms = port_.showRms(0, rmsThousands(state_.meanPower[0]));
  const double rightRms = port_.showRms(1, rmsThousands(state_.meanPower[1]));
  port_.showDecibels(0, levelDecibels(leftRms));
  port_.showDecibels(1, levelDecibels(rightRms));
}

} // namespace bs
