#include "app/analysis_options.h"

#include "analysis/correlator.h"
#include "base/parse.h"
#include "base/rounding.h"

#include <QCommandLineParser>

#include <bit>

namespace bs {

namespace {

const QString kBlockSize = QStringLiteral("block-size");
const QString kThreshold = QStringLiteral("threshold");
const QString kSpeedOfSound = QStringLiteral("speed-of-sound");
const QString kSeparation = QStringLiteral("separation");
const QString kNoReflect = QStringLiteral("no-reflect");

// A block length the step control can reach: a power of two within its range.
std::optional<std::int32_t> blockSizeFrom(const QString &text) {
  const auto length = wholeNumberFrom(text, kShortestBlock, kLongestBlock);
  if (!length || !std::has_single_bit(static_cast<std::uint32_t>(*length))) {
    return std::nullopt;
  }
  return length;
}

} // namespace

std::optional<std::int32_t> wholeNumberFrom(const QString &text, std::int32_t lowest,
                                            std::int32_t highest) {
  const auto value = parseDecimal(text.toStdString());
  if (!value || roundHalfEven(*value) != *value || *value < lowest || *value > highest) {
    return std::nullopt;
  }
  return roundToInt32(*value);
}

std::string quoted(const QString &text) {
  std::string result(1, '"');
  result.append(text.toStdString()).push_back('"');
  return result;
}

void addAnalysisOptions(QCommandLineParser &parser) {
  parser.addOption(
      {kBlockSize, "Correlation block in samples: a power of two, 256 to 65536.", "N", "16384"});
  parser.addOption({kThreshold, "Peak threshold of a detection.", "T", "500"});
  parser.addOption({kSpeedOfSound, "Speed of sound in m/s.", "C", "330"});
  parser.addOption({kSeparation, "Separation of the transducers in metres.", "M", "1.5"});
  parser.addOption({kNoReflect, "Do not reflect the bearing (\"Reflect\" unchecked)."});
}

bool analysisOptionsSet(const QCommandLineParser &parser) {
  for (const QString &name : {kBlockSize, kThreshold, kSpeedOfSound, kSeparation, kNoReflect}) {
    if (parser.isSet(name)) {
      return true;
    }
  }
  return false;
}

std::optional<std::string> readAnalysisSettings(const QCommandLineParser &parser,
                                                AnalysisSettings &settings) {
  const auto blockSize = blockSizeFrom(parser.value(kBlockSize));
  if (!blockSize) {
    return "--block-size must be a power of two from 256 to 65536, not " +
           quoted(parser.value(kBlockSize));
  }
  settings.blockSize = *blockSize;
  settings.threshold = parser.value(kThreshold).toStdString();
  settings.speedOfSound = parser.value(kSpeedOfSound).toStdString();
  settings.separation = parser.value(kSeparation).toStdString();
  settings.reflect = !parser.isSet(kNoReflect);
  if (!parseDecimal(settings.threshold)) {
    return "--threshold is not a number: " + quoted(parser.value(kThreshold));
  }
  if (!parseDecimal(settings.speedOfSound)) {
    return "--speed-of-sound is not a number: " + quoted(parser.value(kSpeedOfSound));
  }
  const auto separation = parseDecimal(settings.separation);
  if (!separation || *separation == 0.0) {
    return "--separation must be a number other than 0, not " + quoted(parser.value(kSeparation));
  }
  return std::nullopt;
}

} // namespace bs
