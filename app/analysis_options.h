#pragma once

#include <cstdint>
#include <optional>
#include <string>

class QCommandLineParser;
class QString;

namespace bs {

// Exit statuses shared by the commands that need no window.
inline constexpr int kExitDone = 0;
inline constexpr int kExitCannotWrite = 1;
inline constexpr int kExitBadOptions = 2;

// The correlator's settings on the command line, with the window's starting values. The
// texts are read as the window reads its boxes.
struct AnalysisSettings {
  std::int32_t blockSize = 16384;
  std::string threshold = "500";
  std::string speedOfSound = "330";
  std::string separation = "1.5";
  bool reflect = true;
};

// Adds --block-size, --threshold, --speed-of-sound, --separation and --no-reflect.
void addAnalysisOptions(QCommandLineParser &parser);
// Whether any of them was given.
bool analysisOptionsSet(const QCommandLineParser &parser);
// The settings after parsing, or a one-line message that says which value is wrong.
std::optional<std::string> readAnalysisSettings(const QCommandLineParser &parser,
                                                AnalysisSettings &settings);

// An option's value read as a whole number within [lowest, highest]; a fraction, text that is
// not a number or a value out of range gives nothing.
std::optional<std::int32_t> wholeNumberFrom(const QString &text, std::int32_t lowest,
                                            std::int32_t highest);

// An option's value in double quotes, for messages.
std::string quoted(const QString &text);

} // namespace bs
