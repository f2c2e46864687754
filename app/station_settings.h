#pragma once

#include "analysis/array_geometry.h"
#include "session/defaults.h"
#include "session/session_settings.h"
#include "session/settings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace bs {

// How a listening station runs: the correlator's settings, what it records and when it stops.
struct StationSettings : CorrelationSettings {
  std::int32_t rate = defaults::kRate;
  // The folder the wave files go to; empty: nothing is recorded.
  std::string recordFolder;
  // The size at which a file rolls over to the next, in kilobytes; none: no limit.
  std::optional<std::int32_t> limitKb;
  // Seconds of sound after which the station stops by itself; none: until it is stopped.
  std::optional<double> seconds;
  // Background subtraction as the window's "AFC" does it, every kBackgroundSubtractionMs of
  // sound.
  bool afc = false;
  // The rows are led by their header; not when they go after the rows of an earlier run.
  bool header = true;
  // The array the station listens with, one channel per transducer; none for a pair.
  std::optional<ArrayLayout> array;
};

// The session settings a station runs with: stereo input, correlation on, the bands flat.
SessionSettings stationSessionSettings(const StationSettings &settings);

} // namespace bs
