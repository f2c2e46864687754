#include "batch/array_file_analysis.h"

#include "analysis/array_csv.h"
#include "audio/sndfile_frame_reader.h"
#include "base/file_output.h"
#include "dsp/pair_correlations.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace bs {

ArrayFileResult analyzeArrayFile(const ArrayAnalysisSettings &settings, const std::string &path,
                                 std::FILE *rows, std::vector<ArrayRun> *kept) {
  ArrayFileResult result;
  SndfileFrameReader reader;
  if (!reader.open(path)) {
    result.readFault = reader.lastError();
    return result;
  }
  result.rate = reader.sampleRate();
  const std::size_t transducers = settings.geometry.channelCount();
  const auto stride = static_cast<std::size_t>(reader.channels());
  const auto length = static_cast<std::size_t>(settings.blockSize);
  // A one-off analysis: plans by estimate, as the batch does.
  PairCorrelations dsp(FftPlanning::Estimate);
  ArrayDirection direction(dsp, settings.geometry);
  const ArrayInputs inputs{settings.threshold, settings.speedOfSound, result.rate};
  std::vector<std::int16_t> frames(length * stride);
  std::vector<std::vector<std::int16_t>> blocks(transducers, std::vector<std::int16_t>(length));
  const std::vector<std::span<const std::int16_t>> channels(blocks.begin(), blocks.end());

  const std::string header = arrayCsvHeader(settings.geometry.grouped);
  std::fputs(header.c_str(), rows);
  while (reader.read(frames) == static_cast<std::int64_t>(length)) {
    for (std::size_t c = 0; c < transducers; ++c) {
      for (std::size_t f = 0; f < length; ++f) {
        blocks[c][f] = frames[f * stride + c];
      }
    }
    const auto &directions = direction.run(channels, inputs);
    BearingFix fix;
    if (settings.geometry.grouped) {
      fix = fixOfGroups(settings.geometry, directions);
      result.fixes += fix.position ? 1 : 0;
    }
    result.frames += static_cast<std::int64_t>(length);
    ++result.runs;
    result.detections += std::count_if(directions.begin(), directions.end(),
                                       [](const GroupDirection &d) { return d.detected; });
    const std::string text = arrayCsvRows(directions, settings.geometry.grouped ? &fix : nullptr,
                                          result.frames, result.rate);
    if (std::fputs(text.c_str(), rows) < 0) {
      result.writeFault = streamReason(fileno(rows), errno);
      return result;
    }
    if (kept != nullptr) {
      kept->push_back(
          {static_cast<double>(result.frames) / result.rate, result.frames, directions, fix, {}});
    }
  }
  result.frames = reader.framesRead();
  result.readFault = reader.lastError();
  return result;
}

} // namespace bs
