#pragma once

#include "app/analyze_command.h"
#include "app/array_command.h"
#include "app/command_line.h"
#include "app/fix_command.h"

#include <cstdio>
#include <string>

namespace bs {

// What only the window's program can do. The command line's program is built without the
// window's libraries, so that a command-line run does not pay for loading them, and hands
// these on to the window's program.
struct WindowFrontEnds {
  // Opens the window (or prints its settings) once the options have been checked.
  int (*window)(int argc, char *argv[], const CommandLine &parser);
  // Runs --analyze with --plot, which draws its picture with Qt's painting; the rows go to
  // `rows`.
  int (*analyzeWithPlot)(int argc, char *argv[], const AnalyzeOptions &options, std::FILE *rows);
  // Runs --analyze --array with --plot.
  int (*arrayWithPlot)(int argc, char *argv[], const ArrayOptions &options, std::FILE *rows);
  // Runs --fix with --plot.
  int (*fixWithPlot)(int argc, char *argv[], const FixOptions &options);
};

// The whole program: reads the options, runs the command-line commands and leaves the window
// and the pictures to `frontEnds`. An exit status.
int runProgram(int argc, char *argv[], const WindowFrontEnds &frontEnds);

// Says on stderr what is wrong with the options and how to get help; kExitBadOptions.
int badOptions(const std::string &message);

} // namespace bs
