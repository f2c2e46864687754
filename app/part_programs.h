#pragma once

#include <cstdio>

namespace bs {

// The programs that run what the command line's program is built without, so that it does not
// load their libraries: the window and the pictures of --plot (Qt), and the station and the
// list of devices (PortAudio, ALSA).
enum class PartProgram { Window, Station };

// Becomes `program` with the same arguments, in the same process (execv). Returns only when it
// cannot be started, after a line on `err` that says why: exit status 1.
int becomeProgram(PartProgram program, char *argv[], std::FILE *err);

} // namespace bs
