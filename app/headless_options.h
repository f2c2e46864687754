#pragma once

#include "app/analysis_options.h"
#include "app/command_line.h"
#include "app/station_settings.h"
#include "session/settings_file.h"

#include <optional>
#include <string>
#include <variant>

namespace bs {

// Exit statuses of `bearingscope --headless` besides kExitDone, kExitCannotWrite and
// kExitBadOptions.
inline constexpr int kExitDeviceUnavailable = 4;
inline constexpr int kExitCaptureLost = 5;

struct HeadlessOptions : StationSettings {
  // An input device as --list-devices names it, or its number; empty: the default one.
  std::string device;
  // The simulated two-transducer source at this bearing instead of a device.
  std::optional<double> simulateBearing;
};

// --headless or any of the station's own options.
bool headlessRequested(const CommandLine &parser);
bool listDevicesRequested(const CommandLine &parser);
// The options after parsing, or a one-line message that says which value is wrong. What no
// option gives comes from `fromFile`: the correlator's settings, the rate, AFC, the input
// device unless --device or --simulate is given, and the size limit when it is on.
std::variant<HeadlessOptions, std::string>
readHeadlessOptions(const CommandLine &parser, const OperatorSettings &fromFile = {});

} // namespace bs
