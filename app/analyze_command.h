#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <variant>

class QCommandLineParser;

namespace bs {

// Exit statuses of `bearingscope --analyze`.
inline constexpr int kExitAnalyzed = 0;
inline constexpr int kExitCannotWrite = 1;
inline constexpr int kExitBadOptions = 2;
inline constexpr int kExitUnreadableFile = 3;

// The settings of one analysis, with the window's starting values. The texts are read as
// the window reads its boxes.
struct AnalyzeOptions {
  std::string file;
  std::int32_t blockSize = 16384;
  std::string threshold = "500";
  std::string speedOfSound = "330";
  std::string separation = "1.5";
  bool reflect = true;
};

// Adds --analyze and its options to the program's parser.
void addAnalyzeOptions(QCommandLineParser &parser);
bool analyzeRequested(const QCommandLineParser &parser);
// The options after parsing, or a one-line message that says which value is wrong.
std::variant<AnalyzeOptions, std::string> readAnalyzeOptions(const QCommandLineParser &parser);

// Plays the file through the playback buffer handler with stereo input and correlation on,
// as fast as it can be read, and writes one CSV row per correlation run to `out`
// (time_s,delay_ms,peak,detected,bearing_deg) and a summary line to `err`. Returns an exit
// status; a file that cannot be read gives one line on `err` naming it and the reason.
int runAnalyze(const AnalyzeOptions &options, std::FILE *out, std::FILE *err);

} // namespace bs
