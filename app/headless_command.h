#pragma once

#include "app/command_line.h"
#include "app/headless_station.h"
#include "session/settings_file.h"

#include <cstdio>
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

// One line per input device PortAudio finds, "N: name", the default one marked with "*".
int runListDevices(std::FILE *out, std::FILE *err);

// Runs the listening station until --seconds of sound were taken, SIGINT or SIGTERM, or a
// failure; the wave file is closed in every case. Returns an exit status.
int runHeadless(const HeadlessOptions &options, std::FILE *out, std::FILE *err);

} // namespace bs
