#pragma once

#include "app/analysis_options.h"

#include <cstdio>
#include <string>
#include <variant>

class QCommandLineParser;

namespace bs {

// Exit statuses of `bearingscope --analyze`.
inline constexpr int kExitAnalyzed = kExitDone;
inline constexpr int kExitUnreadableFile = 3;

// The settings of one analysis, with the window's starting values.
struct AnalyzeOptions : CorrelationSettings {
  std::string file;
};

// --analyze or any of the correlator's settings.
bool analyzeRequested(const QCommandLineParser &parser);
// The options after parsing, or a one-line message that says which value is wrong.
std::variant<AnalyzeOptions, std::string> readAnalyzeOptions(const QCommandLineParser &parser);

// Plays the file through the playback buffer handler with stereo input and correlation on,
// as fast as it can be read, and writes one CSV row per correlation run to `out`
// (time_s,delay_ms,peak,detected,bearing_deg) and a summary line to `err`. A file of one
// channel is not correlated: no rows, and a line on `err` that says why. Returns an exit
// status; a file that cannot be read gives one line on `err` naming it and the reason.
int runAnalyze(const AnalyzeOptions &options, std::FILE *out, std::FILE *err);

} // namespace bs
