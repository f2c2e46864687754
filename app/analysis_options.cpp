#include "app/analysis_options.h"

#include "app/option_table.h"

namespace bs {

bool analysisOptionsSet(const CommandLine &parser) {
  return anyOptionSet(parser, OptionMode::Correlation);
}

std::optional<std::string> readSimulatedBearing(const CommandLine &parser,
                                                std::optional<double> &bearing) {
  // An array hears its simulated source from all the way round.
  if (optionSet(parser, Option::Array)) {
    return readOption(parser, Option::Simulate, parseSimulatedAzimuth, bearing,
                      mustBe(Option::Simulate, simulatedAzimuthRange()));
  }
  return readOption(parser, Option::Simulate, parseSimulatedBearing, bearing,
                    mustBe(Option::Simulate, simulatedBearingRange()));
}

std::optional<std::string> readAnalysisSettings(const CommandLine &parser,
                                                CorrelationSettings &settings) {
  TransducerSettings &transducers = settings.transducers;
  const std::optional<std::string> faults[] = {
      readOption(parser, Option::BlockSize, parseBlockSize, settings.blockSize,
                 mustBe(Option::BlockSize, blockSizeRange())),
      readOption(parser, Option::Threshold, parseThreshold, settings.threshold,
                 mustBe(Option::Threshold, thresholdRange())),
      readOption(parser, Option::Weighting, parseWeighting, settings.weighting,
                 mustBe(Option::Weighting, weightingRange())),
      readOption(parser, Option::SpeedOfSound, parseSpeedOfSound, transducers.speedOfSound,
                 mustBe(Option::SpeedOfSound, speedOfSoundRange())),
      readOption(parser, Option::Separation, parseSeparation, transducers.separation,
                 mustBe(Option::Separation, separationRange())),
  };
  for (const auto &fault : faults) {
    if (fault) {
      return fault;
    }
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
