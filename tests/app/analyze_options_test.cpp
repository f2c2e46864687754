// The paths --analyze, --array and --fix take are used as their bytes were given, text or
// not: a name in Latin-1 under a UTF-8 locale names the file it names, not one with U+FFFD
// in its place.
#include "app/analyze_command.h"
#include "app/array_command.h"
#include "app/fix_command.h"
#include "app/option_table.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <variant>
#include <vector>

namespace bs {
namespace {

// The byte 0xE9 is "é" in Latin-1, but in UTF-8 it opens a three-byte sequence. With an ASCII
// character or the end of the string after it, the name is not valid UTF-8, so a detour through
// text would change it.
const std::string kLatin1 = "lat\xe9";

// What `read` makes of `words` as main's argv: the options, or the message that refuses them.
template <typename Read> auto readWith(std::vector<std::string> words, const Read &read) {
  // The parser expects the program's name first, as main gets it, and does not count it among the
  // positional arguments.
  words.insert(words.begin(), "bearingscope");
  std::vector<char *> argv;
  for (std::string &word : words) {
    // The pointers lead into the strings of `words`, so nothing may be added to `words` from here
    // on. It is taken by value and lives until the options have been read.
    argv.push_back(word.data());
  }
  CommandLine parser;
  addOptions(parser);
  // ASSERT_TRUE returns without a value and cannot stand in a function that returns one, so a
  // failed parse is recorded and the reading goes on.
  EXPECT_TRUE(parser.parse(argv)) << parser.errorText();
  return read(parser);
}

// The empty settings stand for no settings file, so what comes back owes nothing to one.
std::variant<AnalyzeOptions, std::string> readArguments(std::vector<std::string> words) {
  return readWith(std::move(words),
                  [](const CommandLine &parser) { return readAnalyzeOptions(parser, {}); });
}

TEST(AnalyzeOptions, PathsAreTakenAsTheirBytes) {
  struct Case {
    std::vector<std::string> words;
    // A pointer to member lets one loop check `pathList` in some cases and `plotPath` in others.
    std::string AnalyzeOptions::*field;
    std::string expected;
  };
  const Case cases[] = {
      {{"--files-from", kLatin1 + ".txt"}, &AnalyzeOptions::pathList, kLatin1 + ".txt"},
      {{"--files-from=" + kLatin1 + ".txt"}, &AnalyzeOptions::pathList, kLatin1 + ".txt"},
      {{"--analyze", "a.wav", "--plot", kLatin1 + ".png"},
       &AnalyzeOptions::plotPath,
       kLatin1 + ".png"},
      {{"--files-from", "list.txt", "--plot", kLatin1 + ".svg"},
       &AnalyzeOptions::plotPath,
       kLatin1 + ".svg"},
  };
  for (const Case &c : cases) {
    const auto read = readArguments(c.words);
    // The message is fetched only when the assertion fails. Fetching it from a variant that holds
    // options would throw.
    ASSERT_TRUE(std::holds_alternative<AnalyzeOptions>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<AnalyzeOptions>(read).*c.field, c.expected) << c.words.front();
  }
  // Several paths keep their order, and the slash at the end of a folder's name stays.
  const auto named = readArguments({"--analyze", kLatin1 + ".wav", kLatin1 + "/"});
  ASSERT_TRUE(std::holds_alternative<AnalyzeOptions>(named));
  EXPECT_EQ(std::get<AnalyzeOptions>(named).paths,
            (std::vector<std::string>{kLatin1 + ".wav", kLatin1 + "/"}));
}

TEST(AnalyzeOptions, AnArraysAndTheFixesPicturesAreNamedByTheirBytes) {
  const test::TempDir dir;
  const std::string arrayFile = (dir.path() / "pairs.ini").string();
  const std::string stationsFile = (dir.path() / "posts.ini").string();
  // Each stream is a temporary that closes at the end of its statement, so both files are complete
  // on disk before the options are read.
  std::ofstream(arrayFile) << "[array]\ntransducer = -1, 0\ntransducer = 1, 0\n";
  std::ofstream(stationsFile) << "station = 0, 0, 0\nstation = 100, 0, 0\n";

  // The ending in capitals is accepted as a picture's and comes back in capitals.
  const auto array =
      readWith({"--analyze", "a.wav", "--array", arrayFile, "--plot", kLatin1 + ".PNG"},
               [](const CommandLine &parser) { return readArrayOptions(parser, {}, stderr); });
  ASSERT_TRUE(std::holds_alternative<ArrayOptions>(array)) << std::get<std::string>(array);
  EXPECT_EQ(std::get<ArrayOptions>(array).plotPath, kLatin1 + ".PNG");

  const auto fix =
      readWith({"--fix", "a.csv", "b.csv", "--stations", stationsFile, "--plot", kLatin1 + ".svg"},
               [](const CommandLine &parser) { return readFixOptions(parser); });
  ASSERT_TRUE(std::holds_alternative<FixOptions>(fix)) << std::get<std::string>(fix);
  EXPECT_EQ(std::get<FixOptions>(fix).plotPath, kLatin1 + ".svg");
}

TEST(AnalyzeOptions, AnEmptyNameIsBadUsage) {
  // The parser itself takes an empty value, whether it is the next argument or nothing after "=".
  // The refusal comes from `readAnalyzeOptions`, as a message in place of options.
  for (const auto &words :
       {std::vector<std::string>{"--files-from", ""}, std::vector<std::string>{"--files-from="},
        std::vector<std::string>{"--analyze", ""}}) {
    const auto read = readArguments(words);
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << words.front();
    EXPECT_NE(std::get<std::string>(read).find("needs a file name"), std::string::npos);
  }
}

} // namespace
} // namespace bs
