#pragma once

#include "base/wave_format.h"

namespace bs {

// Which side of each left/right pair a display reads: mono, or stereo with no channel
// chosen, reads both.
enum class PairSide { Left, Right, Both };

inline PairSide pairSide(ChannelMode mode, ChannelChoice channel) {
  if (mode == ChannelMode::Mono || channel == ChannelChoice::Both) {
    return PairSide::Both;
  }
  return channel == ChannelChoice::Right ? PairSide::Right : PairSide::Left;
}

} // namespace bs
