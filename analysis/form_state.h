#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace bs {

// The window-wide variables that every handler shares. Only the window's thread touches them.
//
// Invariants: leftBlock and rightBlock hold blockLen samples each and are re-made together;
// 0 <= blockFill <= blockLen - 1, and a block is handed to the correlator with blockLen - 1
// stored pairs and a last pair of zeros; correlating is true only while a correlation runs;
// meanPower is never negative; bandFreq and bandPower hold bandCount values each.
struct FormState {
  static constexpr std::int32_t kStartBlockLen = 16384;
  static constexpr std::int32_t kStartRate = 44100;

  std::int32_t blockLen = kStartBlockLen;
  // The digitizing rate read at start-up; the shown block duration uses the current rate.
  std::int32_t formRate = kStartRate;
  std::vector<std::int16_t> leftBlock = std::vector<std::int16_t>(kStartBlockLen);
  std::vector<std::int16_t> rightBlock = std::vector<std::int16_t>(kStartBlockLen);
  std::int32_t blockFill = 0;
  bool correlating = false;
  std::int16_t bandCount = 0;
  double delayMs = 0.0;
  std::array<double, 2> meanPower{0.0, 0.0};
  double aveCoef = 0.0;
  std::vector<double> bandPower;
  std::vector<double> bandFreq;

  // Discards the block being filled and starts an empty one of `length` pairs.
  void restartBlock(std::int32_t length);
};

// The background averaging time the window opens with, in seconds.
inline constexpr std::int32_t kStartAveragingSeconds = 10;

// Weight of a new value in the running means: 100 / (T x R), T the averaging time in whole
// seconds and R the spectrum rate, the product formed exactly. T below 1 counts as 1.
double averagingCoefficient(std::int32_t averagingSeconds, std::int32_t spectrumRate);

} // namespace bs
