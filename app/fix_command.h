#pragma once

#include "analysis/station_fixes.h"
#include "app/array_command.h"
#include "app/command_line.h"

#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <variant>

namespace bs {

// --fix A.csv B.csv --stations FILE and its picture.
struct FixOptions {
  std::array<std::string, 2> rowFiles;
  std::array<Station, 2> stations;
  std::string stationsPath;
  // Where the plan goes (.png or .svg); empty for none.
  std::string plotPath;
};

// The options of --fix, or a one-line message that says what is wrong: not two files, no
// stations file, one that cannot be read or does not give two stations that can work.
std::variant<FixOptions, std::string> readFixOptions(const CommandLine &parser);

// Reads both stations' rows, pairs them by their clock times and writes a row for each pair
// to `out`: an exit status, kExitBadOptions when a file's rows cannot be paired (no utc
// column, no bearing), 3 when a file cannot be read, 1 when the rows or the picture cannot be
// written. The plan is drawn by `plot`, an ArrayPlotWriter.
int runFix(const FixOptions &options, std::FILE *out, std::FILE *err,
           const ArrayPlotWriter &plot = {});

} // namespace bs
