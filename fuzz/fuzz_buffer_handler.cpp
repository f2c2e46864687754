// The live and the playback buffer handler with the real correlator and signal processor,
// fed arbitrary buffers (any length from 0 bytes, odd lengths, any samples) at every block
// length the step control reaches, with the gate and the block size changed mid-stream.
//
// Input: a flags byte (bit 0 live, 1 stereo, 2 correlation, 3 saving, 4-5 threshold, 6-7
// rate), a byte of block length (low half) and averaging time (high half), then commands:
//   op & 3 == 0 or 1  a buffer: 16 bits of length (plus 65536 when op bit 2 is set) and
//                     the bytes that follow, their pattern repeated when the input runs out;
//                     pushed 1 + (op >> 3 & 15) times
//   op & 3 == 2       a block size step: (op >> 2) % 3 is up, down or no move
//   op & 3 == 3       op bit 2 toggles stereo, bit 3 correlation, bit 4 fires the trigger timer
#include "fuzz/fuzz_support.h"

#include "analysis/buffer_handler.h"
#include "analysis/correlator.h"
#include "base/plain_controls.h"
#include "dsp/fftw_signal_processor.h"
#include "dsp/level_meter.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace bs::fuzz {
namespace {

// Bytes pushed through the handlers per input, so that no input runs for long.
constexpr std::size_t kBytesPerInput = 2u << 20;
constexpr std::array<const char *, 4> kThresholds = {"500", "-1", "0", "32767"};
constexpr std::array<std::int32_t, 4> kRates = {44100, 8000, 96000, 0};
// -32768 and 32767, little-endian: what a buffer holds where the input gave nothing.
constexpr std::array<std::uint8_t, 4> kExtremes = {0x00, 0x80, 0xFF, 0x7F};

// The window's side of both handlers and the correlator, with the window's boxes as plain
// controls; it checks every promise the handlers make at the moment they make it.
class Station final : public BufferHandlerPort, public CorrelatorPort {
public:
  Station(FormState &state, std::uint8_t flags) : state_(state) {
    stereo_ = (flags & 2) != 0;
    correlation_ = (flags & 4) != 0;
    saving_ = (flags & 8) != 0;
    threshold_ = kThresholds[(flags >> 4) & 3];
    rate_ = kRates[(flags >> 6) & 3];
  }

  void attach(Correlator &correlator) { correlator_ = &correlator; }
  void toggleStereo() { stereo_ = !stereo_; }
  void toggleCorrelation() { correlation_ = !correlation_; }
  // The buffer being handled, to check what the handler passes on.
  void expect(const StreamBuffer &buffer) {
    current_ = &buffer;
    saved_ = 0;
    fed_ = 0;
  }
  int saved() const { return saved_; }
  int fed() const { return fed_; }

  // The buffer handler's side.
  bool saving() const override { return saving_; }
  void saveBuffer(const StreamBuffer &buffer) override {
    require(&buffer == current_ && fed_ == 0, "recording comes first, with the buffer itself");
    ++saved_;
  }
  void feedSpectrogram(std::span<const std::int16_t> samples) override {
    require(samples.size() == current_->byteCount() / 2, "the copy holds every whole sample");
    require(samples.empty() ||
                std::memcmp(samples.data(), current_->bytes().data(), samples.size_bytes()) == 0,
            "the copy holds the buffer's samples");
    ++fed_;
  }
  bool stereoInput() const override { return stereo_; }
  bool correlationOn() const override { return correlation_; }
  void crossCorrelate() override {
    require(fed_ == 1, "the spectrogram is fed before the correlator runs");
    require(!state_.correlating, "no correlation runs inside another");
    require(state_.blockFill == state_.blockLen - 1, "a run takes a block of blockLen - 1 pairs");
    correlator_->crossCorrelate();
    require(state_.blockFill == 0 && !state_.correlating, "a run empties the block");
    const CorrelationRun &run = correlator_->lastRun();
    require(run.peakIndex >= 0 && run.peakIndex < state_.blockLen / 2, "the peak is a lag");
    require(run.detected == (run.faults == kNoFault && run.peakValue > std::stod(threshold_)),
            "a detection is a usable run above the threshold");
  }
  double showRms(int channel, double rms) override {
    require(std::isfinite(rms) && rms >= 0.0, "an RMS is a finite, non-negative number");
    rmsBoxes_[static_cast<std::size_t>(channel)].setValue(rms);
    return rmsBoxes_[static_cast<std::size_t>(channel)].value();
  }
  void showDecibels(int, double decibels) override {
    require(decibels >= kSilenceDb && decibels <= kLoudestDb, "decibels within the boxes");
  }

  // The correlator's side.
  std::string thresholdText() const override { return threshold_; }
  std::int32_t delayRate() const override { return rate_; }
  BearingSettings bearingSettings() const override { return {}; }
  void setDoingCross(bool lit) override {
    require(lit == state_.correlating, "the light shows a run in progress");
  }
  void plotLags(std::span<const double> lagPlot) override {
    require(lagPlot.size() == static_cast<std::size_t>(state_.blockLen / 2 + 1),
            "the lag plot has blockLen / 2 + 1 elements");
    require(std::isnan(lagPlot[0]), "element 0 is empty");
    for (std::size_t i = 1; i < lagPlot.size(); ++i) {
      require(std::isfinite(lagPlot[i]) && lagPlot[i] >= 0.0, "a magnitude is finite");
    }
  }
  void showDelay(const std::string &text) override {
    require(!text.empty(), "a detection shows its delay");
  }
  void showBearing(const std::string &text) override {
    require(!text.empty(), "a bearing has a text");
  }
  void drawScene(std::span<const SceneLine> lines) override {
    require(!lines.empty() && lines.size() <= 2, "the scene has its reference line");
  }
  void setTriggering(bool) override {}
  void enableTriggerTimer(bool) override {}
  void showBlockSize(const std::string &samples, const std::string &) override {
    require(samples == std::to_string(state_.blockLen), "the block length is shown");
  }

private:
  FormState &state_;
  Correlator *correlator_ = nullptr;
  const StreamBuffer *current_ = nullptr;
  bool stereo_ = false;
  bool correlation_ = false;
  bool saving_ = false;
  std::string threshold_;
  std::int32_t rate_ = 0;
  int saved_ = 0;
  int fed_ = 0;
  // The RMS boxes of the window keep three decimals.
  std::array<PlainDecimalEdit, 2> rmsBoxes_{PlainDecimalEdit(0.0, 0.0, 1e9, 3),
                                            PlainDecimalEdit(0.0, 0.0, 1e9, 3)};
};

// The form state's promises between events.
void checkState(const FormState &state) {
  const auto length = static_cast<std::size_t>(state.blockLen);
  require(state.blockLen >= kShortestBlock && state.blockLen <= kLongestBlock,
          "the block length stays within the step control's range");
  require(state.leftBlock.size() == length && state.rightBlock.size() == length,
          "both blocks hold blockLen samples");
  require(state.blockFill >= 0 && state.blockFill <= state.blockLen - 1,
          "0 <= blockFill <= blockLen - 1");
  require(state.leftBlock.back() == 0 && state.rightBlock.back() == 0,
          "the last pair of a block is never written");
  require(!state.correlating, "no run outlasts its handler");
  for (const double power : state.meanPower) {
    require(std::isfinite(power) && power >= 0.0, "a running mean is finite, never negative");
  }
}

// A buffer of `length` bytes: the input's bytes, then their pattern (or extreme samples)
// repeated to the length.
void fillBuffer(StreamBuffer &buffer, std::size_t length, std::span<const std::uint8_t> given) {
  buffer.resize(length);
  const std::span<const std::uint8_t> pattern = given.empty() ? kExtremes : given;
  const auto bytes = buffer.bytes();
  for (std::size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<std::byte>(pattern[i % pattern.size()]);
  }
}

} // namespace
} // namespace bs::fuzz

using namespace bs;
using namespace bs::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // Made once: the transforms of each block length are planned at their first use.
  static FftwSignalProcessor dsp(FftPlanning::Estimate);

  ByteReader input(data, size);
  const std::uint8_t flags = input.byte();
  const std::uint8_t block = input.byte();
  const bool live = (flags & 1) != 0;
  FormState state;
  // Averaging times of 1 to 16 s: the shorter, the more a single pair moves the means.
  state.aveCoef = averagingCoefficient(1 + (block >> 4), FormState::kStartRate);
  Station station(state, flags);
  Correlator correlator(state, dsp, station);
  station.attach(correlator);
  BufferHandler handler(state, station, live ? kLiveBufferHandler : kPlaybackBufferHandler);

  // The step control's value, moved from block length to block length as the window moves it.
  std::int32_t stepValue = 0;
  state.restartBlock(kShortestBlock << ((block & 15) % 9)); // 256 to 65536
  correlator.showBlockSize(FormState::kStartRate);
  checkState(state);

  std::size_t budget = kBytesPerInput;
  StreamBuffer buffer;
  while (!input.empty() && budget > 0) {
    const std::uint8_t op = input.byte();
    switch (op & 3) {
    case 0:
    case 1: {
      const std::size_t length = input.word() + ((op & 4) ? 65536u : 0u);
      fillBuffer(buffer, length, input.bytes(length));
      for (int repeat = 1 + ((op >> 3) & 15); repeat > 0 && budget > 0; --repeat) {
        station.expect(buffer);
        handler.handle(buffer);
        require(station.fed() == 1, "every buffer reaches the spectrogram once");
        require(station.saved() == (live && station.saving() ? 1 : 0),
                "only live buffers are recorded, and only while saving");
        checkState(state);
        budget -= std::min(budget, std::max<std::size_t>(length, 1));
      }
      break;
    }
    case 2: {
      const int move = (op >> 2) % 3; // up, down, no move (which halves)
      const std::int32_t previous = stepValue;
      stepValue += move == 0 ? 1 : move == 1 ? -1 : 0;
      correlator.stepBlockSize(stepValue, previous, kRates[(flags >> 6) & 3]);
      require(state.blockFill == 0, "a step starts an empty block");
      checkState(state);
      break;
    }
    default:
      if (op & 4) {
        station.toggleStereo();
      }
      if (op & 8) {
        station.toggleCorrelation();
      }
      if (op & 16) {
        correlator.triggerTimerTick();
      }
      break;
    }
  }
  return 0;
}
