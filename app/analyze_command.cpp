#include "app/analyze_command.h"

#include "app/correlation_rows.h"
#include "app/option_table.h"
#include "audio/sndfile_wave_player.h"
#include "session/file_playback.h"
#include "session/listening_session.h"

#include <QCommandLineParser>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace bs {

bool analyzeRequested(const QCommandLineParser &parser) {
  return optionSet(parser, Option::Analyze) || analysisOptionsSet(parser);
}

std::variant<AnalyzeOptions, std::string> readAnalyzeOptions(const QCommandLineParser &parser) {
  if (!optionSet(parser, Option::Analyze)) {
    return std::string("the analysis options need --analyze FILE or --headless");
  }
  AnalyzeOptions options;
  options.file = optionValue(parser, Option::Analyze);
  if (options.file.empty()) {
    return std::string("--analyze needs a file name");
  }
  if (auto message = readAnalysisSettings(parser, options)) {
    return *message;
  }
  return options;
}

int runAnalyze(const AnalyzeOptions &options, std::FILE *out, std::FILE *err) {
  const auto started = std::chrono::steady_clock::now();
  SndfileWavePlayer player;
  // A file is analyzed once: planning the transforms for speed would take longer than the
  // time it saves on all but hours of sound.
  FftwSignalProcessor dsp(FftPlanning::Estimate);
  CorrelationRows rows(options, out);
  StreamAnalysis analysis(dsp, rows);
  FilePlayback playback(player, analysis);
  if (!playback.start(options.file)) {
    std::fprintf(err, "bearingscope: cannot read %s: %s\n", options.file.c_str(),
                 player.lastError().c_str());
    return kExitUnreadableFile;
  }
  const std::int32_t rate = player.sampleRate();
  rows.setRate(rate);
  analysis.correlator().restartBlock(options.blockSize);
  // One channel played into both would correlate perfectly at no delay: a bearing of 0 that
  // nothing measured.
  const bool oneChannel = player.mode() == ChannelMode::Mono;
  if (oneChannel) {
    std::fprintf(err,
                 "bearingscope: %s has one channel: no correlation, as a delay needs the two "
                 "transducers on two channels\n",
                 options.file.c_str());
  }
  analysis.setCorrelating(!oneChannel);
  analysis.setMeterWeight(averagingCoefficient(defaults::kAveragingSeconds, rate));

  std::fputs(kCorrelationCsvHeader, out);
  while (playback.playNext()) {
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
  const double soundSeconds = static_cast<double>(playback.framesPlayed()) / rate;
  std::fprintf(err,
               "bearingscope: %s: %lld correlation runs, %lld detections in %.3f s of sound at "
               "%d samples/s; analyzed in %.3f s, %.0f times real time\n",
               options.file.c_str(), static_cast<long long>(rows.runs()),
               static_cast<long long>(rows.detections()), soundSeconds, rate, seconds,
               seconds > 0 ? soundSeconds / seconds : 0.0);
  return kExitAnalyzed;
}

} // namespace bs
