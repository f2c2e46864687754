#pragma once

#include "app/command_line.h"
#include "session/settings.h"

#include <optional>
#include <string>

namespace bs {

// Exit statuses shared by the commands that need no window.
inline constexpr int kExitDone = 0;
inline constexpr int kExitCannotWrite = 1;
inline constexpr int kExitBadOptions = 2;

// Whether any of the correlator's settings (--block-size, --threshold, --weighting,
// --subsample, --speed-of-sound, --separation, --no-reflect) was given.
bool analysisOptionsSet(const CommandLine &parser);
// --simulate's bearing, when it is given, or a one-line message that says it is wrong.
std::optional<std::string> readSimulatedBearing(const CommandLine &parser,
                                                std::optional<double> &bearing);

// The settings the options give put into `settings`, or a one-line message that says which
// value is wrong; what no option gives stays as it was.
std::optional<std::string> readAnalysisSettings(const CommandLine &parser,
                                                CorrelationSettings &settings);

} // namespace bs
