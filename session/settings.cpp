#include "session/settings.h"

#include "analysis/bands.h"
#include "analysis/correlator.h"
#include "recording/file_limits.h"

#include "base/letter_case.h"
#include "base/number_text.h"
#include "base/parse.h"
#include "base/rounding.h"

#include <bit>
#include <cmath>
#include <optional>
#include <string>

namespace bs {

namespace {

// Why a text that gives no number gives none.
SettingFault numberFault(std::string_view text) {
  const auto read = readDecimal(text);
  const auto *fault = std::get_if<NumberFault>(&read);
  return fault != nullptr && *fault == NumberFault::OutOfRange ? SettingFault::NumberOutOfRange
                                                               : SettingFault::NotANumber;
}

Parsed<std::int32_t> parseWhole(std::string_view text, std::int32_t lowest, std::int32_t highest) {
  const auto value = parseDecimal(text);
  if (!value) {
    return numberFault(text);
  }
  if (roundHalfEven(*value) != *value) {
    return SettingFault::NotWhole;
  }
  if (*value < lowest || *value > highest) {
    return SettingFault::OutOfRange;
  }
  return roundToInt32(*value);
}

Parsed<double> parseAboveZero(std::string_view text) {
  const auto value = parseDecimal(text);
  if (!value) {
    return numberFault(text);
  }
  if (!(*value > 0.0)) {
    return SettingFault::NotAboveZero;
  }
  return *value;
}

} // namespace

Parsed<double> parseSpeedOfSound(std::string_view text) { return parseAboveZero(text); }

Parsed<double> parseSeparation(std::string_view text) { return parseAboveZero(text); }

Parsed<std::int16_t> parseThreshold(std::string_view text) {
  const auto value = parseDecimal(text);
  if (!value) {
    return numberFault(text);
  }
  // A peak is never below 0, so a negative threshold would take silence for a detection; and
  // none is above the highest, which no peak could then pass.
  const double whole = roundHalfEven(*value);
  if (whole < defaults::kLowestThreshold || whole > defaults::kHighestThreshold) {
    return SettingFault::OutOfRange;
  }
  return static_cast<std::int16_t>(whole);
}

Parsed<CrossWeighting> parseWeighting(std::string_view text) {
  const std::string name = lowerCase(text);
  for (const auto weighting : {CrossWeighting::Plain, CrossWeighting::PhaseTransform}) {
    if (name == weightingName(weighting)) {
      return weighting;
    }
  }
  return SettingFault::NotAChoice;
}

std::string weightingName(CrossWeighting weighting) {
  return weighting == CrossWeighting::PhaseTransform ? "phat" : "plain";
}

Parsed<std::int32_t> parseBlockSize(std::string_view text) {
  const auto length = parseWhole(text, kShortestBlock, kLongestBlock);
  if (length && !std::has_single_bit(static_cast<std::uint32_t>(*length))) {
    return SettingFault::NotPowerOfTwo;
  }
  return length;
}

Parsed<std::int32_t> parseRate(std::string_view text) {
  return parseWhole(text, defaults::kLowestRate, defaults::kHighestRate);
}

Parsed<std::int32_t> parseLimitKb(std::string_view text) {
  return parseWhole(text, 0, kMaxFileSizeKb);
}

Parsed<double> parseSeconds(std::string_view text) {
  const auto value = parseDecimal(text);
  if (!value) {
    return numberFault(text);
  }
  if (!(*value > 0.0) || *value > kLongestRunSeconds) {
    return SettingFault::OutOfRange;
  }
  return *value;
}

Parsed<double> parseSimulatedBearing(std::string_view text) {
  const auto value = parseDecimal(text);
  if (!value) {
    return numberFault(text);
  }
  if (std::abs(*value) > kWidestSimulatedBearing) {
    return SettingFault::OutOfRange;
  }
  return *value;
}

Parsed<double> parseSimulatedAzimuth(std::string_view text) {
  const auto value = parseDecimal(text);
  if (!value) {
    return numberFault(text);
  }
  if (*value < 0.0 || *value >= 360.0) {
    return SettingFault::OutOfRange;
  }
  return *value;
}

std::string settingText(double value) { return shortestText(value); }

Parsed<bool> parseSwitch(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  const auto last = text.find_last_not_of(" \t");
  const std::string word = lowerCase(
      first == std::string_view::npos ? std::string_view() : text.substr(first, last - first + 1));
  for (const char *on : {"true", "yes", "on", "1"}) {
    if (word == on) {
      return true;
    }
  }
  for (const char *off : {"false", "no", "off", "0"}) {
    if (word == off) {
      return false;
    }
  }
  return SettingFault::NotAChoice;
}

Parsed<std::int32_t> parseBandGain(std::string_view text) {
  return parseWhole(text, kLowestBandGainDb, kHighestBandGainDb);
}

Parsed<double> parseCornerKhz(std::string_view text) {
  const auto value = parseDecimal(text);
  if (!value) {
    return numberFault(text);
  }
  if (!(*value >= 0.0) || *value > defaults::kHighestCornerKhz) {
    return SettingFault::OutOfRange;
  }
  return *value;
}

Parsed<std::int32_t> parseAveragingSeconds(std::string_view text) {
  return parseWhole(text, defaults::kShortestAveragingSeconds, defaults::kLongestAveragingSeconds);
}

Parsed<std::int32_t> parseJobs(std::string_view text) {
  return parseWhole(text, 1, defaults::kMostJobs);
}

namespace {

std::string fromTo(auto lowest, auto highest) {
  return "from " + std::to_string(lowest) + " to " + std::to_string(highest);
}

std::string gainsFromTo() { return "of dB " + fromTo(kLowestBandGainDb, kHighestBandGainDb); }

} // namespace

std::string speedOfSoundRange() { return "a number of metres per second above 0"; }

std::string separationRange() { return "a number of metres above 0"; }

std::string thresholdRange() {
  return "a number " + fromTo(defaults::kLowestThreshold, defaults::kHighestThreshold);
}

std::string weightingRange() {
  return weightingName(CrossWeighting::Plain) + " or " +
         weightingName(CrossWeighting::PhaseTransform);
}

std::string blockSizeRange() { return "a power of two " + fromTo(kShortestBlock, kLongestBlock); }

std::string rateRange() {
  return "a whole number of samples per second " +
         fromTo(defaults::kLowestRate, defaults::kHighestRate);
}

std::string limitKbRange() { return "a whole number of kilobytes " + fromTo(0, kMaxFileSizeKb); }

std::string secondsRange() {
  static_assert(kLongestRunSeconds == 1e9, "the text spells the longest run");
  return "a number above 0 and at most 1e9";
}

std::string simulatedBearingRange() {
  const std::string widest = settingText(kWidestSimulatedBearing);
  return "a bearing in degrees from -" + widest + " to " + widest;
}

std::string simulatedAzimuthRange() {
  return "a compass azimuth in degrees from 0 up to 360 with --array";
}

std::string bandGainRange() { return "a whole number " + gainsFromTo(); }

std::string bandGainsRange() {
  return "up to " + std::to_string(kBandSliderCount) + " whole numbers " + gainsFromTo() +
         ", separated by commas";
}

std::string cornerKhzRange() {
  return "a number of kHz from 0 to " + settingText(defaults::kHighestCornerKhz);
}

std::string averagingSecondsRange() {
  return "a whole number of seconds " +
         fromTo(defaults::kShortestAveragingSeconds, defaults::kLongestAveragingSeconds);
}

std::string jobsRange() { return "a whole number " + fromTo(1, defaults::kMostJobs); }

} // namespace bs
