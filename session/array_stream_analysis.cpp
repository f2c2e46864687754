#include "session/array_stream_analysis.h"

#include <algorithm>

namespace bs {

ArrayStreamAnalysis::ArrayStreamAnalysis(ArrayGeometry geometry, std::int32_t blockSize,
                                         FftPlanning planning, ArrayRunListener &listener)
    : dsp_(planning), listener_(listener), direction_(dsp_, std::move(geometry)),
      blockSize_(blockSize) {
  restart(blockSize);
}

void ArrayStreamAnalysis::restart(std::int32_t blockSize) {
  blockSize_ = std::max<std::int32_t>(blockSize, 1);
  const auto length = static_cast<std::size_t>(blockSize_);
  blocks_.assign(direction_.geometry().channelCount(), std::vector<std::int16_t>(length));
  channels_.assign(blocks_.begin(), blocks_.end());
  filled_ = 0;
}

void ArrayStreamAnalysis::take(std::span<const std::int16_t> frames, std::size_t stride,
                               std::int64_t framesBefore) {
  const std::size_t channels = blocks_.size();
  if (stride < channels || channels == 0) {
    return;
  }
  const std::size_t count = frames.size() / stride;
  const std::size_t length = blocks_.front().size();
  std::size_t frame = 0;
  while (frame < count) {
    const std::size_t piece = std::min(count - frame, length - filled_);
    for (std::size_t c = 0; c < channels; ++c) {
      std::int16_t *block = blocks_[c].data() + filled_;
      const std::int16_t *from = frames.data() + frame * stride + c;
      for (std::size_t f = 0; f < piece; ++f) {
        block[f] = from[f * stride];
      }
    }
    filled_ += piece;
    frame += piece;
    if (filled_ == length) {
      filled_ = 0;
      runBlock(framesBefore + static_cast<std::int64_t>(frame));
    }
  }
}

void ArrayStreamAnalysis::runBlock(std::int64_t blockEndFrame) {
  const ArrayInputs inputs = listener_.arrayInputs();
  run_.directions = direction_.run(channels_, inputs);
  run_.fix = geometry().grouped ? fixOfGroups(geometry(), run_.directions) : BearingFix{};
  run_.blockEndFrame = blockEndFrame;
  run_.timeS = inputs.rate > 0 ? static_cast<double>(blockEndFrame) / inputs.rate : 0.0;
  run_.utc = listener_.utcOfFrame(blockEndFrame);
  listener_.arrayDirected(run_);
}

} // namespace bs
