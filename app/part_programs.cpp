#include "app/part_programs.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

namespace bs {

namespace {

struct Installed {
  const char *name;
  // Where the package puts it, relative to the folder of the command line's program.
  const char *fromBin;
  const char *called;
};

Installed installed(PartProgram program) {
  if (program == PartProgram::Window) {
    return {"bearingscope-window", BEARINGSCOPE_WINDOW_PROGRAM, "the window's program"};
  }
  return {"bearingscope-station", BEARINGSCOPE_STATION_PROGRAM, "the station's program"};
}

// The program lies beside this one in the build tree, and in the installed tree beside the
// other part programs; from the command line's program it is where the package puts it.
std::string programPath(const Installed &program) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : "";
  folder = folder.substr(0, folder.rfind('/') + 1);
  const std::string beside = folder + program.name;
  if (access(beside.c_str(), X_OK) == 0) {
    return beside;
  }
  return folder + program.fromBin;
}

} // namespace

int becomeProgram(PartProgram program, char *argv[], std::FILE *err) {
  const Installed part = installed(program);
  const std::string path = programPath(part);
  execv(path.c_str(), argv);
  std::fprintf(err, "bearingscope: cannot start %s %s: %s\n", part.called, path.c_str(),
               std::strerror(errno));
  return 1;
}

} // namespace bs
