#pragma once

#include "app/analyze_command.h"
#include "app/array_command.h"
#include "app/command_line.h"
#include "app/fix_command.h"
#include "app/headless_options.h"

#include <cstdio>
#include <string>

namespace bs {

// The commands that need more than the command line's libraries: the window and the pictures
// of --plot need Qt, the station and the list of devices PortAudio. A program runs those it is
// linked for. One left empty is handed, with the same arguments, to the program that is linked
// for it (bearingscope-window or bearingscope-station), which reads the options again; the
// command line's program is built with none, so that a command-line run does not pay for
// loading those libraries.
struct FrontEnds {
  // Opens the window (or prints its settings) once the options have been checked.
  int (*window)(int argc, char *argv[], const CommandLine &parser) = nullptr;
  // Runs --analyze with --plot, which draws its picture with Qt's painting; the rows go to
  // `rows`.
  int (*analyzeWithPlot)(int argc, char *argv[], const AnalyzeOptions &options,
                         std::FILE *rows) = nullptr;
  // Runs --analyze --array with --plot.
  int (*arrayWithPlot)(int argc, char *argv[], const ArrayOptions &options,
                       std::FILE *rows) = nullptr;
  // Runs --fix with --plot.
  int (*fixWithPlot)(int argc, char *argv[], const FixOptions &options) = nullptr;
  // Runs the listening station, its rows on `rows`.
  int (*headless)(const HeadlessOptions &options, std::FILE *rows, std::FILE *err) = nullptr;
  // Lists the input devices.
  int (*listDevices)(std::FILE *out, std::FILE *err) = nullptr;
};

// The whole program: reads the options, runs the command-line commands and leaves the others
// to `frontEnds`. An exit status.
int runProgram(int argc, char *argv[], const FrontEnds &frontEnds);

// Says on `err` what is wrong with the options and how to get help; kExitBadOptions.
int badOptions(const std::string &message, std::FILE *err = stderr);

} // namespace bs
