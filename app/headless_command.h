#pragma once

#include "app/headless_options.h"

#include <cstdio>

namespace bs {

// One line per input device PortAudio finds, "N: name", the default one marked with "*".
int runListDevices(std::FILE *out, std::FILE *err);

// Runs the listening station until --seconds of sound were taken, SIGINT or SIGTERM, or a
// failure; the wave file is closed in every case. Returns an exit status.
int runHeadless(const HeadlessOptions &options, std::FILE *out, std::FILE *err);

} // namespace bs
