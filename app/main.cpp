// The command line's program. It is linked without the window's libraries (QtWidgets, QtGui,
// QCustomPlot, QtSvg, QtPrintSupport), whose loading would cost a short --analyze more than its
// transforms; the window and the pictures of --plot are the window's program's, which this
// one becomes, with the same arguments, when they are asked for.
#include "app/program.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The window's program lies beside this one in the build tree and, installed, where the
// package puts it (BEARINGSCOPE_WINDOW_PROGRAM, relative to this program's folder).
std::string windowProgram() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : "";
  folder = folder.substr(0, folder.rfind('/') + 1);
  const std::string beside = folder + "bearingscope-window";
  if (access(beside.c_str(), X_OK) == 0) {
    return beside;
  }
  return folder + BEARINGSCOPE_WINDOW_PROGRAM;
}

int becomeWindowProgram(char *argv[]) {
  const std::string program = windowProgram();
  execv(program.c_str(), argv);
  std::fprintf(stderr, "bearingscope: cannot start the window's program %s: %s\n", program.c_str(),
               std::strerror(errno));
  return 1;
}

int window(int, char *argv[], const bs::CommandLine &) { return becomeWindowProgram(argv); }

// The rows' file stays as opened (made when it was missing): the window's program opens it
// again with the same arguments.
int analyzeWithPlot(int, char *argv[], const bs::AnalyzeOptions &, std::FILE *) {
  return becomeWindowProgram(argv);
}

int arrayWithPlot(int, char *argv[], const bs::ArrayOptions &, std::FILE *) {
  return becomeWindowProgram(argv);
}

int fixWithPlot(int, char *argv[], const bs::FixOptions &) { return becomeWindowProgram(argv); }

} // namespace

int main(int argc, char *argv[]) {
  return bs::runProgram(argc, argv, {window, analyzeWithPlot, arrayWithPlot, fixWithPlot});
}
