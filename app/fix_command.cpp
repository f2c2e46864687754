#include "app/fix_command.h"

#include "analysis/station_fixes.h"
#include "app/analysis_options.h"
#include "app/analyze_command.h"
#include "app/option_table.h"
#include "app/plot_option.h"
#include "base/capped_read.h"

#include "base/file_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace bs {

namespace {

// A stations file is a few lines; a station's rows are a line for each block of a long watch.
constexpr std::size_t kLargestStationsFile = 1 << 20;
constexpr std::size_t kLargestRowsFile = std::size_t{1} << 30;
// Pairs of rows further apart than this are never of one sound, whatever the rows' spacing.
constexpr std::int64_t kWidestPairingMs = 5000;

std::string readProblemText(const std::string &path, const ReadProblem &problem,
                            std::string_view what, std::string_view largest) {
  switch (problem.kind) {
  case ReadProblem::Kind::Folder:
    return path + " is a folder, not " + std::string(what);
  case ReadProblem::Kind::NotRegular:
    return path + " is not a regular file, so it is not read as " + std::string(what);
  case ReadProblem::Kind::TooLarge:
    return path + " is larger than " + std::string(largest) + ": too large for " +
           std::string(what);
  case ReadProblem::Kind::WouldWait:
  case ReadProblem::Kind::Failed:
    break;
  }
  return "cannot read " + path + ": " + problem.reason;
}

// The stations as the plan draws an array's groups: one group at each station.
ArrayGeometry stationsAsGroups(const std::array<Station, 2> &stations) {
  ArrayGeometry geometry;
  geometry.grouped = true;
  for (const Station &station : stations) {
    TransducerGroup group;
    group.centre = station.place;
    group.facingDeg = station.facingDeg;
    geometry.groups.push_back(group);
  }
  return geometry;
}

} // namespace

std::variant<FixOptions, std::string> readFixOptions(const CommandLine &parser) {
  if (!optionSet(parser, Option::Fix)) {
    return spelled(Option::Stations) + " needs " + spelled(Option::Fix) + " A.csv B.csv";
  }
  const std::vector<std::string> files = optionBytesAndPositionals(parser, Option::Fix);
  if (files.size() != 2 || files[0].empty() || files[1].empty()) {
    return spelled(Option::Fix) + " crosses the rows of two stations: give it as --fix A.csv B.csv";
  }
  FixOptions options;
  options.rowFiles = {files[0], files[1]};
  options.stationsPath = optionBytes(parser, Option::Stations);
  if (!optionSet(parser, Option::Stations) || options.stationsPath.empty()) {
    return spelled(Option::Fix) + " needs " + spelled(Option::Stations) +
           " FILE, the stations' places and the directions they face";
  }
  auto text = readCappedFile(options.stationsPath, kLargestStationsFile, FileKinds::RegularOnly);
  if (const auto *problem = std::get_if<ReadProblem>(&text)) {
    return readProblemText(options.stationsPath, *problem, "a stations file", "1 MB");
  }
  auto stations = readStations(std::get<std::string>(text));
  if (const auto *fault = std::get_if<std::string>(&stations)) {
    return options.stationsPath + ", " + *fault;
  }
  const auto &read = std::get<std::vector<Station>>(stations);
  if (read.size() != 2) {
    return options.stationsPath + " gives " +
           (read.size() == 1 ? std::string("one station")
                             : std::to_string(read.size()) + " stations") +
           "; --fix crosses two, a line station = x, y, facing each";
  }
  options.stations = {read[0], read[1]};
  if (optionSet(parser, Option::Plot)) {
    if (auto fault = readPlotName(parser, options.plotPath)) {
      return *fault;
    }
  }
  return options;
}

int runFix(const FixOptions &options, std::FILE *out, std::FILE *err, const ArrayPlotWriter &plot) {
  std::array<StationRows, 2> rows;
  for (std::size_t s = 0; s < rows.size(); ++s) {
    const std::string &path = options.rowFiles[s];
    auto text = readCappedFile(path, kLargestRowsFile, FileKinds::RegularOnly);
    if (const auto *problem = std::get_if<ReadProblem>(&text)) {
      std::fprintf(err, "bearingscope: %s\n",
                   readProblemText(path, *problem, "a station's rows", "1 GB").c_str());
      return kExitUnreadableFile;
    }
    auto read = readStationRows(std::get<std::string>(text));
    if (const auto *fault = std::get_if<std::string>(&read)) {
      std::fprintf(err, "bearingscope: %s cannot be paired: %s\n", path.c_str(), fault->c_str());
      return kExitBadOptions;
    }
    rows[s] = std::move(std::get<StationRows>(read));
    if (rows[s].rows > 0 && rows[s].withoutClock == rows[s].rows) {
      std::fprintf(err,
                   "bearingscope: %s cannot be paired: its rows have no clock time (its utc "
                   "column is empty: the start of the sound file was not known)\n",
                   path.c_str());
      return kExitBadOptions;
    }
    if (rows[s].withoutClock > 0) {
      std::fprintf(err, "bearingscope: %s: %lld of %lld rows have no clock time and are left out\n",
                   path.c_str(), static_cast<long long>(rows[s].withoutClock),
                   static_cast<long long>(rows[s].rows));
    }
  }
  if (!options.plotPath.empty() && !plotPathWritable(options.plotPath, err)) {
    return kExitCannotWrite;
  }
  // Rows a block apart may be of one sound; the wider of the stations' blocks, or a second
  // when a station gives too few rows to tell.
  const std::int64_t spacing = std::max(rows[0].spacingMs, rows[1].spacingMs);
  const std::int64_t withinMs = std::min(spacing > 0 ? spacing : 1000, kWidestPairingMs);
  const auto fixes = crossStations(options.stations, rows[0], rows[1], withinMs);
  std::string text = stationFixHeader();
  std::vector<ArrayRun> runs;
  std::int64_t fixed = 0;
  for (const StationFix &fix : fixes) {
    text += stationFixRow(fix);
    fixed += fix.fix.position ? 1 : 0;
    runs.push_back({0.0, 0, {}, fix.fix, {}});
  }
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    std::fprintf(err, "bearingscope: cannot write the rows: %s\n",
                 streamReason(fileno(out), errno).c_str());
    return kExitCannotWrite;
  }
  std::fprintf(err, "bearingscope: %lld and %lld detections paired into %lld, %lld of them fixes\n",
               static_cast<long long>(rows[0].sightings.size()),
               static_cast<long long>(rows[1].sightings.size()),
               static_cast<long long>(fixes.size()), static_cast<long long>(fixed));
  if (options.plotPath.empty()) {
    return kExitDone;
  }
  const std::string title =
      std::filesystem::path(options.rowFiles[0]).filename().string() + " and " +
      std::filesystem::path(options.rowFiles[1]).filename().string() + ": fixes of two stations";
  return drawPlot(plot, options.plotPath, err, stationsAsGroups(options.stations), runs,
                  ArrayPlot{title, 0.0, "station"});
}

} // namespace bs
