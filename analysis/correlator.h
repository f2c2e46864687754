#pragma once

#include "dsp/signal_processor.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bs {

// What a run reads, afresh for every run, so that an edit takes effect at the next block.
// A setting that could not be read is empty and makes the run a fault.
struct CorrelationInputs {
  std::optional<std::int16_t> threshold;
  std::optional<double> speedOfSound; // m/s
  std::optional<double> separation;   // metres between the transducers, never 0
  bool reflect = true;
  // Samples per second of the sound in the block: the digitizing rate for live sound, a
  // played file's own rate for playback.
  std::int32_t rate = 0;
  CrossWeighting weighting = CrossWeighting::Plain;
  // Whether the delay is refined between whole samples (estimateSubsample).
  bool subsample = false;
};

// Inputs that a run found unusable. A run with any of them shows no detection.
enum InputFault : unsigned {
  kNoFault = 0,
  kThresholdNotANumber = 1u << 0,
  kSpeedOfSoundNotANumber = 1u << 1,
  kSeparationNotUsable = 1u << 2, // not a number, or 0
  kRateNotPositive = 1u << 3,
};

// The outcome of one run over a full block.
struct CorrelationRun {
  // In thousandths of the correlation coefficient: 1000 for identical channels, 0 for silence.
  double peakValue = 0.0;
  std::int32_t peakIndex = 0;
  // The peak's whole lag, and with sub-sample delay on what refines it, within
  // kWidestSubsampleOffset.
  std::int32_t delaySamples = 0;
  double delayFraction = 0.0;
  // The delay (refined when asked for) at the run's rate; NaN when the rate is not positive.
  double delayMs = 0.0;
  // The standard deviation of delayMs; none when the run found no peak or has no rate. With
  // whole samples it holds the rounding to a whole sample too.
  std::optional<double> delaySdMs;
  bool detected = false;
  // The bearing in degrees of a detection whose delay gives one, and its standard deviation,
  // at most 90.
  std::optional<double> bearingDeg;
  std::optional<double> bearingSdDeg;
  unsigned faults = kNoFault;
  // The lag plot, valid until the next run, in thousandths like the peak. Element 0 holds no
  // value and is NaN.
  std::span<const double> lagPlot;
};

// The block lengths a block size step reaches, and so the lengths a setting may ask for.
inline constexpr std::int32_t kShortestBlock = 256;
inline constexpr std::int32_t kLongestBlock = 65536;

// The lag plot and the peak are thousandths of the correlation coefficient: each channel less
// its mean, so that a sound board's offset is no likeness, and a channel without variation
// (silence, or a clipped block) gives 0 at every lag.
inline constexpr double kCoefficientScale = 1000.0;

// Measures the delay between the left and the right channel of a block of pairs.
//
// Sign convention: a positive delay means that the right channel lags the left, that is, the
// sound reached the left transducer first. With "Reflect" checked such a delay gives a
// negative bearing and a line leaning toward the left mark.
//
// The block holds N pairs and is run with N - 1 stored pairs and a last pair of zeros. The
// lag plot has N/2 + 1 elements, Q = N/4: element 0 is empty; elements 1 to Q hold the right
// block against the left one, lag k at element Q - k, and elements Q + 1 to 2Q the left
// against the right, lag k at element Q + 1 + k. So an element i up to Q is a delay of i - Q
// samples and one above Q a delay of i - Q - 1; the two zero lags sit side by side. The last
// element is plotted but never taken as the peak.
class Correlator {
public:
  Correlator(SignalProcessor &dsp, std::int32_t blockLength);

  std::int32_t blockLength() const { return blockLength_; }
  // Pairs stored in the block since it was last run or restarted.
  std::int32_t filled() const { return filled_; }
  bool full() const { return filled_ >= blockLength_ - 1; }
  std::span<const std::int16_t> leftBlock() const { return left_; }
  std::span<const std::int16_t> rightBlock() const { return right_; }

  // Stores the pairs of `interleaved` (left sample first) while the block has room and
  // returns how many were stored; a trailing lone sample is ignored.
  std::size_t store(std::span<const std::int16_t> interleaved);
  // Discards the block being filled and starts an empty one of `length` pairs.
  void restartBlock(std::int32_t length);
  // The step control moved from `previous` to `current`: a rise doubles the block, anything
  // else halves it, within kShortestBlock..kLongestBlock. A new, empty block is started.
  void stepBlockSize(std::int32_t current, std::int32_t previous);

  // One run over the full block; it empties the block, whose samples stay until they are
  // overwritten. Allocates nothing once a block of the same length has been run.
  const CorrelationRun &run(const CorrelationInputs &inputs);
  // One run over a block of blockLength() - 1 pairs given interleaved, left sample first, as
  // a file holds them, in place of the stored ones, which it leaves as they are: the same run
  // as storing the pairs and running the block, without copying them first.
  const CorrelationRun &run(const CorrelationInputs &inputs, std::span<const std::int16_t> pairs);
  const CorrelationRun &lastRun() const { return lastRun_; }

private:
  // From the stored block, or from `pairs` when there are any.
  void fillLagPlot(CrossWeighting weighting, std::span<const std::int16_t> pairs);
  const CorrelationRun &finishRun(const CorrelationInputs &inputs);
  void findPeak();
  void refine(const CorrelationInputs &inputs);
  void detect(const CorrelationInputs &inputs);

  SignalProcessor &dsp_;
  std::int32_t blockLength_ = 0;
  std::vector<std::int16_t> left_;
  std::vector<std::int16_t> right_;
  std::int32_t filled_ = 0;
  CorrelationRun lastRun_;
  // Kept from run to run; they grow once to the longest block used. The coefficients are the
  // lag plot's values signed, for the refinement: a peak's side lobes swing below zero.
  std::vector<double> lagPlot_;
  std::vector<double> coefficients_;
  // The highest of each run of the lag plot's values that the peak is searched among, found
  // as they are made.
  std::vector<double> runHighest_;
};

// Index of a lag plot element to a delay in samples (positive: the right channel lags).
std::int32_t lagIndexToDelay(std::int32_t index, std::int32_t blockLen);
// The element that holds a delay, the first of the two zero lags for 0.
std::int32_t delayToLagIndex(std::int32_t delay, std::int32_t blockLen);

// The standard deviation of a bearing from that of its delay: the bearing's change with the
// delay times the delay's, at most 90 degrees, which it reaches toward the ends of the line
// where the bearing changes ever faster with the delay.
double bearingSd(double bearingDeg, double delaySdMs, double speedOfSound, double separation);

// A whole-sample delay is off by up to half a sample either way, evenly: its rounding alone
// has a standard deviation of 1 / sqrt(12) sample.
inline constexpr double kWholeSampleSd = 0.28867513459481287;

// The text of the delay box: "0.0" for no delay, otherwise "####.##".
std::string delayText(double delayMs);

// The texts of the block length boxes: samples, and milliseconds at `rate` (empty when the
// rate is not positive).
struct BlockSizeTexts {
  std::string samples;
  std::string milliseconds;
};
BlockSizeTexts blockSizeTexts(std::int32_t blockLength, std::int32_t rate);

} // namespace bs
