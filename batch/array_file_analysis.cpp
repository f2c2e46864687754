#include "batch/array_file_analysis.h"

#include "analysis/array_csv.h"
#include "audio/sndfile_frame_reader.h"
#include "base/file_output.h"
#include "recording/file_naming.h"
#include "session/array_stream_analysis.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace bs {

namespace {

// Frames read at a time: whole blocks of the usual length, so reading costs little beside
// the analysis.
constexpr std::int64_t kFramesPerRead = 16384;

// Writes each run of the file as rows, counts them and keeps them for a picture.
class ArrayFileRows final : public ArrayRunListener {
public:
  ArrayFileRows(const ArrayAnalysisSettings &settings, std::int32_t rate,
                std::optional<UtcTime> start, std::FILE *rows, std::vector<ArrayRun> *kept,
                ArrayFileResult &result)
      : settings_(settings), rate_(rate), start_(start), rows_(rows), kept_(kept), result_(result) {
  }

  ArrayInputs arrayInputs() const override {
    return {settings_.threshold, settings_.speedOfSound, rate_};
  }
  std::optional<UtcTime> utcOfFrame(std::int64_t frame) const override {
    return start_ ? std::optional(utcAfterFrames(*start_, frame, rate_)) : std::nullopt;
  }
  void arrayDirected(const ArrayRun &run) override {
    if (!result_.writeFault.empty()) {
      return;
    }
    ++result_.runs;
    result_.detections += std::count_if(run.directions.begin(), run.directions.end(),
                                        [](const GroupDirection &d) { return d.detected; });
    result_.fixes += run.fix.position ? 1 : 0;
    const std::string text = arrayCsvRows(run, settings_.geometry.grouped, rate_);
    if (std::fputs(text.c_str(), rows_) < 0) {
      result_.writeFault = streamReason(fileno(rows_), errno);
      return;
    }
    if (kept_ != nullptr) {
      kept_->push_back(run);
    }
  }

private:
  const ArrayAnalysisSettings &settings_;
  std::int32_t rate_;
  std::optional<UtcTime> start_;
  std::FILE *rows_;
  std::vector<ArrayRun> *kept_;
  ArrayFileResult &result_;
};

} // namespace

ArrayFileResult analyzeArrayFile(const ArrayAnalysisSettings &settings, const std::string &path,
                                 std::FILE *rows, std::vector<ArrayRun> *kept) {
  ArrayFileResult result;
  SndfileFrameReader reader;
  if (!reader.open(path)) {
    result.readFault = reader.lastError();
    return result;
  }
  result.rate = reader.sampleRate();
  const auto stride = static_cast<std::size_t>(reader.channels());
  ArrayFileRows runs(settings, result.rate, startUtcOf(reader.statedStart(), path), rows, kept,
                     result);
  // A one-off analysis: plans by estimate, as the batch does.
  ArrayStreamAnalysis analysis(settings.geometry, settings.blockSize, FftPlanning::Estimate, runs);
  std::vector<std::int16_t> frames(static_cast<std::size_t>(kFramesPerRead) * stride);

  const std::string header = arrayCsvHeader(settings.geometry.grouped);
  std::fputs(header.c_str(), rows);
  std::int64_t framesBefore = 0;
  while (result.writeFault.empty()) {
    const std::int64_t read = reader.read(frames);
    analysis.take(std::span(frames).first(static_cast<std::size_t>(read) * stride), stride,
                  framesBefore);
    framesBefore += read;
    if (read < kFramesPerRead) {
      break;
    }
  }
  if (!result.writeFault.empty()) {
    return result;
  }
  result.frames = reader.framesRead();
  result.readFault = reader.lastError();
  return result;
}

} // namespace bs
