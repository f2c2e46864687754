#include "session/chains.h"

namespace bs {

void LiveChain::push(StreamBuffer &buffer) {
  spectrum_.feed(buffer);
  equalizer_.process(buffer);
  // A ring buffer announces only buffers that hold data.
  if (!buffer.empty() && bufferReady) {
    bufferReady(buffer);
  }
  for (LevelMeter *meter : meters_) {
    meter->feed(buffer);
  }
  if (bufferPassed) {
    bufferPassed();
  }
}

void PlaybackChain::push(const StreamBuffer &buffer) {
  if (!buffer.empty() && bufferReady) {
    bufferReady(buffer);
  }
}

} // namespace bs
