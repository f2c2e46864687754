#include "app/analyze_command.h"

#include "core/buffer_handler.h"
#include "core/correlator.h"
#include "core/parse.h"
#include "core/rounding.h"
#include "kits/audio/sndfile_wave_player.h"
#include "kits/contracts/chains.h"
#include "kits/dsp/fftw_signal_processor.h"

#include <QCommandLineParser>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace bs {

namespace {

const QString kAnalyze = QStringLiteral("analyze");
const QString kBlockSize = QStringLiteral("block-size");
const QString kThreshold = QStringLiteral("threshold");
const QString kSpeedOfSound = QStringLiteral("speed-of-sound");
const QString kSeparation = QStringLiteral("separation");
const QString kNoReflect = QStringLiteral("no-reflect");

// The live analysis's averaging time, which sets how the played pairs are metered.
constexpr std::int32_t kAveragingSeconds = 10;
constexpr const char *kCsvHeader = "time_s,delay_ms,peak,detected,bearing_deg\n";

// Plays the role of the window for the analysis of a file: the playback chain ends in the
// playback buffer handler, which hands every full block to the correlator; each run becomes
// a CSV row instead of boxes, lights and a scene.
class AnalysisStation final : public BufferHandlerPort, public CorrelatorPort {
public:
  AnalysisStation(const AnalyzeOptions &options, std::int32_t rate, std::FILE *out)
      : options_(options), rate_(rate), out_(out) {
    state_.restartBlock(options.blockSize);
    state_.aveCoef = averagingCoefficient(kAveragingSeconds, rate);
    chain_.bufferReady = [this](const StreamBuffer &buffer) { handler_.handle(buffer); };
  }

  // `framesBefore`: frames of the file ahead of this buffer.
  void play(const StreamBuffer &buffer, std::int64_t framesBefore) {
    framesBefore_ = framesBefore;
    fillBefore_ = state_.blockFill;
    chain_.push(buffer);
  }

  std::int64_t runs() const { return runs_; }
  std::int64_t detections() const { return detections_; }

  // The buffer handler's side.
  void saveBuffer(const StreamBuffer &) override {}
  void feedSpectrogram(std::span<const std::int16_t>) override {}
  bool stereoInput() const override { return true; }
  bool correlationOn() const override { return true; }
  void crossCorrelate() override {
    // The block ends with the pair that filled it; the rest of the buffer is skipped.
    const std::int64_t blockEnd = framesBefore_ + (state_.blockLen - 1 - fillBefore_);
    correlator_.crossCorrelate();
    writeRow(static_cast<double>(blockEnd) / rate_, correlator_.lastRun());
  }
  double showRms(int, double rms) override { return rms; }
  void showDecibels(int, double) override {}

  // The correlator's side.
  std::string thresholdText() const override { return options_.threshold; }
  std::int32_t delayRate() const override { return rate_; }
  BearingSettings bearingSettings() const override {
    return {options_.speedOfSound, options_.separation, options_.reflect, SceneGeometry{}};
  }
  void setDoingCross(bool) override {}
  void plotLags(std::span<const double>) override {}
  void showDelay(const std::string &) override {}
  void showBearing(const std::string &) override {}
  void drawScene(std::span<const SceneLine>) override {}
  void setTriggering(bool) override {}
  void enableTriggerTimer(bool) override {}
  void showBlockSize(const std::string &, const std::string &) override {}

private:
  void writeRow(double timeS, const CorrelationRun &run) {
    ++runs_;
    detections_ += run.detected ? 1 : 0;
    char bearing[32] = "";
    if (run.bearingDeg) {
      std::snprintf(bearing, sizeof bearing, "%.2f", *run.bearingDeg);
    }
    std::fprintf(out_, "%.6f,%.4f,%.1f,%d,%s\n", timeS, state_.delayMs, run.peakValue,
                 run.detected ? 1 : 0, bearing);
  }

  const AnalyzeOptions &options_;
  std::int32_t rate_;
  std::FILE *out_;
  FormState state_;
  // A file is analyzed once: planning the transforms for speed would take longer than the
  // time it saves on all but hours of sound.
  FftwSignalProcessor dsp_{FftPlanning::Estimate};
  Correlator correlator_{state_, dsp_, *this};
  BufferHandler handler_{state_, *this, kPlaybackBufferHandler};
  PlaybackChain chain_;
  std::int64_t framesBefore_ = 0;
  std::int32_t fillBefore_ = 0;
  std::int64_t runs_ = 0;
  std::int64_t detections_ = 0;
};

std::string quoted(const QString &text) {
  std::string result(1, '"');
  result.append(text.toStdString()).push_back('"');
  return result;
}

// A block length the step control can reach: a power of two within its range.
std::optional<std::int32_t> blockSizeFrom(const QString &text) {
  const auto value = parseDecimal(text.toStdString());
  if (!value || roundHalfEven(*value) != *value || *value < kShortestBlock ||
      *value > kLongestBlock) {
    return std::nullopt;
  }
  const std::int32_t length = roundToInt32(*value);
  if (!std::has_single_bit(static_cast<std::uint32_t>(length))) {
    return std::nullopt;
  }
  return length;
}

} // namespace

void addAnalyzeOptions(QCommandLineParser &parser) {
  parser.addOption({kAnalyze,
                    "Play FILE (any format libsndfile reads) through the correlator as fast as "
                    "possible; print one CSV row per block on standard output.",
                    "FILE"});
  parser.addOption(
      {kBlockSize, "Correlation block in samples: a power of two, 256 to 65536.", "N", "16384"});
  parser.addOption({kThreshold, "Peak threshold of a detection.", "T", "500"});
  parser.addOption({kSpeedOfSound, "Speed of sound in m/s.", "C", "330"});
  parser.addOption({kSeparation, "Separation of the transducers in metres.", "M", "1.5"});
  parser.addOption({kNoReflect, "Do not reflect the bearing (\"Reflect\" unchecked)."});
}

bool analyzeRequested(const QCommandLineParser &parser) {
  for (const QString &name :
       {kAnalyze, kBlockSize, kThreshold, kSpeedOfSound, kSeparation, kNoReflect}) {
    if (parser.isSet(name)) {
      return true;
    }
  }
  return false;
}

std::variant<AnalyzeOptions, std::string> readAnalyzeOptions(const QCommandLineParser &parser) {
  if (!parser.isSet(kAnalyze)) {
    return std::string("the analysis options need --analyze FILE");
  }
  AnalyzeOptions options;
  options.file = parser.value(kAnalyze).toStdString();
  if (options.file.empty()) {
    return std::string("--analyze needs a file name");
  }
  const auto blockSize = blockSizeFrom(parser.value(kBlockSize));
  if (!blockSize) {
    return "--block-size must be a power of two from 256 to 65536, not " +
           quoted(parser.value(kBlockSize));
  }
  options.blockSize = *blockSize;
  options.threshold = parser.value(kThreshold).toStdString();
  options.speedOfSound = parser.value(kSpeedOfSound).toStdString();
  options.separation = parser.value(kSeparation).toStdString();
  options.reflect = !parser.isSet(kNoReflect);
  if (!parseDecimal(options.threshold)) {
    return "--threshold is not a number: " + quoted(parser.value(kThreshold));
  }
  if (!parseDecimal(options.speedOfSound)) {
    return "--speed-of-sound is not a number: " + quoted(parser.value(kSpeedOfSound));
  }
  const auto separation = parseDecimal(options.separation);
  if (!separation || *separation == 0.0) {
    return "--separation must be a number other than 0, not " + quoted(parser.value(kSeparation));
  }
  return options;
}

int runAnalyze(const AnalyzeOptions &options, std::FILE *out, std::FILE *err) {
  const auto started = std::chrono::steady_clock::now();
  SndfileWavePlayer player;
  player.setFileName(options.file);
  if (!player.start()) {
    std::fprintf(err, "bearingscope: cannot read %s: %s\n", options.file.c_str(),
                 player.lastError().c_str());
    return kExitUnreadableFile;
  }
  const std::int32_t rate = player.sampleRate();
  AnalysisStation station(options, rate, out);

  std::fputs(kCsvHeader, out);
  StreamBuffer buffer;
  std::int64_t framesBefore = 0;
  while (player.nextBuffer(buffer)) {
    station.play(buffer, framesBefore);
    framesBefore = player.framesPlayed();
  }
  const int flushed = std::fflush(out);
  if (!player.lastError().empty()) {
    std::fprintf(err, "bearingscope: cannot read %s: %s\n", options.file.c_str(),
                 player.lastError().c_str());
    return kExitUnreadableFile;
  }
  if (flushed != 0 || std::ferror(out)) {
    std::fprintf(err, "bearingscope: cannot write the rows of %s: %s\n", options.file.c_str(),
                 std::strerror(errno));
    return kExitCannotWrite;
  }

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double soundSeconds = static_cast<double>(player.framesPlayed()) / rate;
  std::fprintf(err,
               "bearingscope: %s: %lld correlation runs, %lld detections in %.3f s of sound at "
               "%d samples/s; analyzed in %.3f s, %.0f times real time\n",
               options.file.c_str(), static_cast<long long>(station.runs()),
               static_cast<long long>(station.detections()), soundSeconds, rate, seconds,
               seconds > 0 ? soundSeconds / seconds : 0.0);
  return kExitAnalyzed;
}

} // namespace bs
