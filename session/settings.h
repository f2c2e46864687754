#pragma once

#include "session/defaults.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace bs {

// Why a text gives no usable value of a setting.
enum class SettingFault {
  NotANumber,
  // Written as a number, but beyond what a double holds: 1e309, or hundreds of digits.
  NumberOutOfRange,
  // A speed of sound or a separation of 0 gives no bearing, and one below 0 mirrors it.
  NotAboveZero,
  NotWhole,
  OutOfRange,
  NotPowerOfTwo,
  NotAChoice,
};

// A setting read from text: its value, or why the text gives none.
template <typename T> class Parsed {
public:
  Parsed(T value) : result_(value) {}
  Parsed(SettingFault fault) : result_(fault) {}

  explicit operator bool() const { return std::holds_alternative<T>(result_); }
  const T &operator*() const { return std::get<T>(result_); }
  SettingFault fault() const { return std::get<SettingFault>(result_); }
  // The value, or nothing when the text gives none.
  std::optional<T> value() const {
    return *this ? std::optional<T>(std::get<T>(result_)) : std::nullopt;
  }

private:
  std::variant<T, SettingFault> result_;
};

// One reading per setting, for every place the setting comes in as text. Each takes what
// parseDecimal takes, blanks around the number included.

// Metres per second: any number above 0.
Parsed<double> parseSpeedOfSound(std::string_view text);
// Metres between the transducers: any number above 0.
Parsed<double> parseSeparation(std::string_view text);
// The peak a detection must exceed: a number rounded halves to even, from kLowestThreshold to
// kHighestThreshold.
Parsed<std::int16_t> parseThreshold(std::string_view text);
// The weighting of the cross spectrum by its name: "plain" or "phat", in any case.
Parsed<CrossWeighting> parseWeighting(std::string_view text);
// The name parseWeighting reads.
std::string weightingName(CrossWeighting weighting);
// Samples per correlation block: a power of two the block size steps reach.
Parsed<std::int32_t> parseBlockSize(std::string_view text);
// Samples per second per channel: a whole number from kLowestRate to kHighestRate.
Parsed<std::int32_t> parseRate(std::string_view text);
// The size at which a recording rolls over: whole kilobytes from 0 to the most the window's
// size edit holds.
Parsed<std::int32_t> parseLimitKb(std::string_view text);
// Seconds of sound to run for: above 0 and at most kLongestRunSeconds.
Parsed<double> parseSeconds(std::string_view text);
// Degrees from broadside of the simulated source: -90 to 90.
Parsed<double> parseSimulatedBearing(std::string_view text);
// A switch: true, yes, on or 1; false, no, off or 0; in any case.
Parsed<bool> parseSwitch(std::string_view text);
// The gain of one band slider: whole dB from kLowestBandGainDb to kHighestBandGainDb.
Parsed<std::int32_t> parseBandGain(std::string_view text);
// A corner of the filter presets: kHz from 0 to kHighestCornerKhz.
Parsed<double> parseCornerKhz(std::string_view text);
// The background's averaging time: whole seconds from 1 to kLongestAveragingSeconds.
Parsed<std::int32_t> parseAveragingSeconds(std::string_view text);
// Files analyzed at once: a whole number from 1 to kMostJobs.
Parsed<std::int32_t> parseJobs(std::string_view text);

// Some thirty years: any longer run is a mistake, and it keeps the frame count in range.
inline constexpr double kLongestRunSeconds = 1e9;
// The simulated source lies within this many degrees of broadside, on either side.
inline constexpr double kWidestSimulatedBearing = 90.0;
// An array's simulated source is at a compass azimuth from 0 up to, not at, 360 degrees.
Parsed<double> parseSimulatedAzimuth(std::string_view text);

// What each setting accepts, in the words of every message that refuses a value, the help,
// the tooltips and the settings files: "a power of two from 256 to 65536".
std::string speedOfSoundRange();
std::string separationRange();
std::string thresholdRange();
std::string weightingRange();
std::string blockSizeRange();
std::string rateRange();
std::string limitKbRange();
std::string secondsRange();
std::string simulatedBearingRange();
std::string simulatedAzimuthRange();
// One band's gain, and the list of the gains of the bands from 100 Hz up.
std::string bandGainRange();
std::string bandGainsRange();
std::string cornerKhzRange();
std::string averagingSecondsRange();
std::string jobsRange();

// The transducers as the bearing needs them.
struct TransducerSettings {
  double speedOfSound = defaults::kSpeedOfSound;
  double separation = defaults::kSeparation;
  bool reflect = defaults::kReflect;

  bool operator==(const TransducerSettings &) const = default;
};

// What one correlation run needs besides the sound.
struct CorrelationSettings {
  std::int32_t blockSize = defaults::kBlockSize;
  std::int16_t threshold = defaults::kThreshold;
  CrossWeighting weighting = defaults::kWeighting;
  bool subsample = defaults::kSubsample;
  TransducerSettings transducers;

  bool operator==(const CorrelationSettings &) const = default;
};

// The shortest text that reads back as exactly `value`; "330" for 330, "1.5" for 1.5.
std::string settingText(double value);

} // namespace bs
