#include "app/analysis_options.h"

#include "app/option_table.h"

#include <QCommandLineParser>

namespace bs {

bool analysisOptionsSet(const QCommandLineParser &parser) {
  return anyOptionSet(parser, OptionMode::Correlation);
}

std::optional<std::string> readSimulatedBearing(const QCommandLineParser &parser,
                                                std::optional<double> &bearing) {
  if (!optionSet(parser, Option::Simulate)) {
    return std::nullopt;
  }
  const auto degrees = parseSimulatedBearing(optionValue(parser, Option::Simulate));
  if (!degrees) {
    return "--simulate must be a bearing in degrees from -90 to 90, not " +
           quotedValue(parser, Option::Simulate);
  }
  bearing = *degrees;
  return std::nullopt;
}

std::optional<std::string> readAnalysisSettings(const QCommandLineParser &parser,
                                                CorrelationSettings &settings) {
  if (optionSet(parser, Option::BlockSize)) {
    const auto blockSize = parseBlockSize(optionValue(parser, Option::BlockSize));
    if (!blockSize) {
      return "--block-size must be a power of two from " +
             std::to_string(defaults::kShortestBlockSize) + " to " +
             std::to_string(defaults::kLongestBlockSize) + ", not " +
             quotedValue(parser, Option::BlockSize);
    }
    settings.blockSize = *blockSize;
  }
  if (optionSet(parser, Option::Threshold)) {
    const auto threshold = parseThreshold(optionValue(parser, Option::Threshold));
    if (!threshold) {
      return "--threshold is not a number: " + quotedValue(parser, Option::Threshold);
    }
    settings.threshold = *threshold;
  }
  if (optionSet(parser, Option::Weighting)) {
    const auto weighting = parseWeighting(optionValue(parser, Option::Weighting));
    if (!weighting) {
      return "--weighting must be plain or phat, not " + quotedValue(parser, Option::Weighting);
    }
    settings.weighting = *weighting;
  }
  TransducerSettings &transducers = settings.transducers;
  if (optionSet(parser, Option::SpeedOfSound)) {
    const auto speedOfSound = parseSpeedOfSound(optionValue(parser, Option::SpeedOfSound));
    if (!speedOfSound) {
      return "--speed-of-sound must be a number of metres per second above 0, not " +
             quotedValue(parser, Option::SpeedOfSound);
    }
    transducers.speedOfSound = *speedOfSound;
  }
  if (optionSet(parser, Option::Separation)) {
    const auto separation = parseSeparation(optionValue(parser, Option::Separation));
    if (!separation) {
      return "--separation must be a number of metres above 0, not " +
             quotedValue(parser, Option::Separation);
    }
    transducers.separation = *separation;
  }
  if (optionSet(parser, Option::Subsample)) {
    settings.subsample = true;
  }
  if (optionSet(parser, Option::NoReflect)) {
    transducers.reflect = false;
  }
  return std::nullopt;
}

} // namespace bs
