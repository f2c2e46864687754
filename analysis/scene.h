#pragma once

#include <cstdint>

namespace bs {

// A straight line of the bearing scene: ends in twips within the scene, pen width in pixels,
// colour as RGB with red in the low byte (0 black, 255 red).
struct SceneLine {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  int widthPx = 1;
  std::uint32_t rgb = 0;

  friend bool operator==(const SceneLine &, const SceneLine &) = default;
};

inline constexpr std::uint32_t kBlack = 0x000000;
inline constexpr std::uint32_t kRed = 0x0000FF;

} // namespace bs
