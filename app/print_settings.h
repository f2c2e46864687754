#pragma once

#include "app/headless_options.h"
#include "session/settings_file.h"

#include <cstdio>
#include <string>

namespace bs {

// The settings a command runs with, as a settings file that --settings takes back: what
// --analyze uses (the transducers and the correlation), what --headless uses (those, the
// recording, AFC and the input), and for the window every setting of the file over the
// starting values.
OperatorSettings analysisSettingsUsed(const CorrelationSettings &settings);
OperatorSettings stationSettingsUsed(const HeadlessOptions &options);
OperatorSettings windowSettingsUsed(const OperatorSettings &fromFile);

// Prints them; an exit status.
int printSettings(const OperatorSettings &settings, std::FILE *out, std::FILE *err);

} // namespace bs
