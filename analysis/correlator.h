#pragma once

#include "analysis/bearing.h"
#include "analysis/form_state.h"
#include "analysis/scene.h"
#include "dsp/signal_processor.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bs {

// The bearing controls as the window (or the headless station) holds them.
struct BearingSettings {
  std::string speedOfSound = "330"; // m/s
  std::string separation = "1.5";   // metres between the transducers
  bool reflect = true;
  SceneGeometry scene;
};

// What the correlator reads from and writes to the window. Every read is made afresh on
// every run, so an edit takes effect at the next block.
class CorrelatorPort {
public:
  virtual ~CorrelatorPort() = default;

  virtual std::string thresholdText() const = 0;
  // Samples per second of the sound in the block: the digitizing rate for live sound, a
  // played file's own rate for playback.
  virtual std::int32_t delayRate() const = 0;
  virtual BearingSettings bearingSettings() const = 0;

  virtual void setDoingCross(bool lit) = 0;
  // Element 0 of the lag plot holds no value and is NaN.
  virtual void plotLags(std::span<const double> lagPlot) = 0;
  virtual void showDelay(const std::string &text) = 0;
  virtual void showBearing(const std::string &text) = 0;
  // Clears the scene and draws these lines.
  virtual void drawScene(std::span<const SceneLine> lines) = 0;
  virtual void setTriggering(bool lit) = 0;
  // Enabling a running timer starts its count again.
  virtual void enableTriggerTimer(bool enabled) = 0;
  virtual void showBlockSize(const std::string &samples, const std::string &milliseconds) = 0;
};

// Inputs that a run found unusable. A run with any of them shows no detection.
enum InputFault : unsigned {
  kNoFault = 0,
  kThresholdNotANumber = 1u << 0,
  kSpeedOfSoundNotANumber = 1u << 1,
  kSeparationNotUsable = 1u << 2, // not a number, or 0
  kRateNotPositive = 1u << 3,
};

// The outcome of the last run, for the window to flag boxes and for the command line.
struct CorrelationRun {
  double peakValue = 0.0;
  std::int32_t peakIndex = 0;
  std::int32_t delaySamples = 0;
  bool detected = false;
  // The bearing in degrees when the run drew one.
  std::optional<double> bearingDeg;
  unsigned faults = kNoFault;
};

// The block length that the step control can reach.
inline constexpr std::int32_t kShortestBlock = 256;
inline constexpr std::int32_t kLongestBlock = 65536;

// Measures the delay between the left and the right channel of the full correlation block.
//
// Sign convention: a positive delay means that the right channel lags the left, that is, the
// sound reached the left transducer first. With "Reflect" checked such a delay gives a
// negative bearing and a line leaning toward the left mark.
//
// The lag plot has N/2 + 1 elements for a block of N samples, Q = N/4: element 0 is empty;
// elements 1 to Q hold the right block against the left one, lag k at element Q - k, and
// elements Q + 1 to 2Q the left against the right, lag k at element Q + 1 + k. So an element
// i up to Q is a delay of i - Q samples and one above Q a delay of i - Q - 1; the two zero
// lags sit side by side. The last element is plotted but never taken as the peak.
class Correlator {
public:
  Correlator(FormState &state, SignalProcessor &dsp, CorrelatorPort &port)
      : state_(state), dsp_(dsp), port_(port) {}

  // One run over the full block; it empties the block. Allocates nothing once a block of
  // the same length has been run.
  void crossCorrelate();
  const CorrelationRun &lastRun() const { return lastRun_; }

  // The step control moved from `previous` to `current`: a rise doubles the block, anything
  // else halves it, within kShortestBlock..kLongestBlock. The length in milliseconds is shown
  // at `rate` samples per second. A new, empty block is started.
  void stepBlockSize(std::int32_t current, std::int32_t previous, std::int32_t rate);
  // Shows the block length in samples and in milliseconds at `rate`.
  void showBlockSize(std::int32_t rate);

  // The detection light goes dark when the trigger timer fires; the timer fires once.
  void triggerTimerTick();

private:
  void fillLagPlot();
  void findPeak();
  void showDetection(double speedOfSound, double separation, const BearingSettings &settings);

  FormState &state_;
  SignalProcessor &dsp_;
  CorrelatorPort &port_;
  CorrelationRun lastRun_;
  // Kept from run to run; it grows once to the longest block used.
  std::vector<double> lagPlot_;
};

// Index of a lag plot element to a delay in samples (positive: the right channel lags).
std::int32_t lagIndexToDelay(std::int32_t index, std::int32_t blockLen);

// The text of the delay box: "0.0" for no delay, otherwise "####.##".
std::string delayText(double delayMs);

} // namespace bs
