#include "app/correlation_station.h"

namespace bs {

CorrelationStation::CorrelationStation(const CorrelationSettings &settings, std::int32_t rate,
                                       std::FILE *rows, BufferHandlerTraits traits,
                                       FftPlanning planning)
    : settings_(settings), rate_(rate), rows_(rows), dsp_(planning),
      handler_(state_, *this, traits) {
  state_.restartBlock(settings.blockSize);
  state_.aveCoef = averagingCoefficient(defaults::kAveragingSeconds, rate);
}

void CorrelationStation::handle(const StreamBuffer &buffer, std::int64_t framesBefore) {
  framesBefore_ = framesBefore;
  fillBefore_ = state_.blockFill;
  handler_.handle(buffer);
}

void CorrelationStation::crossCorrelate() {
  // The pairs are stored from the buffer's first on, so the block ends with its
  // (blockLen - 1 - fillBefore)-th pair; the rest of the buffer is not in it.
  const std::int64_t blockEnd = framesBefore_ + (state_.blockLen - 1 - fillBefore_);
  correlator_.crossCorrelate();
  writeRow(static_cast<double>(blockEnd) / rate_, correlator_.lastRun());
}

// until the session takes typed settings: the correlator reads texts, and these read back
// as exactly the values the options gave.
std::string CorrelationStation::thresholdText() const {
  return std::to_string(settings_.threshold);
}

// until the session takes typed settings
BearingSettings CorrelationStation::bearingSettings() const {
  const TransducerSettings &transducers = settings_.transducers;
  return {settingText(transducers.speedOfSound), settingText(transducers.separation),
          transducers.reflect, SceneGeometry{}};
}

void CorrelationStation::writeRow(double timeS, const CorrelationRun &run) {
  ++runs_;
  detections_ += run.detected ? 1 : 0;
  char bearing[32] = "";
  if (run.bearingDeg) {
    std::snprintf(bearing, sizeof bearing, "%.2f", *run.bearingDeg);
  }
  std::fprintf(rows_, "%.6f,%.4f,%.1f,%d,%s\n", timeS, state_.delayMs, run.peakValue,
               run.detected ? 1 : 0, bearing);
}

} // namespace bs
