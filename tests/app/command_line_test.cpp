// The command line's reading: long and one-letter options, values after "=" or in the next
// argument, positional arguments anywhere and after "--", every unknown option named; the
// arguments kept as their bytes, and shown as text with U+FFFD for what is not UTF-8; help
// wrapped beside the names.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bs {
namespace {

CommandLine exampleLine() {
  CommandLine line;
  line.addOption({{"h", "help"}, {}, "Displays help.", {}});
  line.addOption({{"v", "version"}, {}, "Displays the version.", {}});
  line.addOption({{"jobs"}, "N", "Jobs at once.", "4"});
  line.addOption({{"quiet"}, {}, "Says less.", {}});
  line.addOption({{"o"}, "FILE", "Where it goes.", {}});
  return line;
}

struct Read {
  bool ok = false;
  std::string error;
  std::vector<std::string> names;
  std::vector<std::string> positionals;
};

Read readOf(CommandLine &line, std::vector<std::string> words) {
  words.insert(words.begin(), "program");
  std::vector<char *> argv;
  for (std::string &word : words) {
    argv.push_back(word.data());
  }
  Read read;
  read.ok = line.parse(argv);
  read.error = line.errorText();
  read.names = line.namesFound();
  read.positionals = line.positionalBytes();
  return read;
}

using Words = std::vector<std::string>;

TEST(CommandLine, ReadsOptionsValuesAndPositionalArguments) {
  struct Case {
    Words words;
    Words names;
    Words positionals;
    Words jobs;
  };
  const Case cases[] = {
      {{"--jobs", "2", "a.wav"}, {"jobs"}, {"a.wav"}, {"2"}},
      {{"a.wav", "--jobs=3", "b.wav"}, {"jobs"}, {"a.wav", "b.wav"}, {"3"}},
      // A value is the next argument, whatever it looks like; "--" ends the options.
      {{"--jobs", "--quiet"}, {"jobs"}, {}, {"--quiet"}},
      {{"--jobs", "1", "--jobs=", "--", "--quiet", "-"},
       {"jobs", "jobs"},
       {"--quiet", "-"},
       {"1", ""}},
      {{"-", "--quiet"}, {"quiet"}, {"-"}, {"4"}},
      // One-letter options run together; one that takes a value takes the rest.
      {{"-hv"}, {"h", "v"}, {}, {"4"}},
      {{"-hofile", "-o=x", "-o", "y"}, {"h", "o", "o", "o"}, {}, {"4"}},
  };
  for (const Case &c : cases) {
    CommandLine line = exampleLine();
    const Read read = readOf(line, c.words);
    EXPECT_TRUE(read.ok) << c.words.front() << ": " << read.error;
    EXPECT_EQ(read.names, c.names) << c.words.front();
    EXPECT_EQ(read.positionals, c.positionals) << c.words.front();
    EXPECT_EQ(line.valueBytes("jobs"), c.jobs) << c.words.front();
  }
  CommandLine line = exampleLine();
  readOf(line, {"-hofile", "-o=x", "-o", "y"});
  EXPECT_EQ(line.valueBytes("o"), (Words{"file", "x", "y"}));
  EXPECT_EQ(line.value("o"), "y");
  EXPECT_TRUE(line.isSet("help"));
  EXPECT_FALSE(line.isSet("quiet"));
  EXPECT_FALSE(line.isSet("nothing"));
}

TEST(CommandLine, NamesWhatIsWrong) {
  const std::pair<Words, std::string> cases[] = {
      {{"--nope"}, "unknown option 'nope'"},
      {{"-x", "--y=2", "--quiet", "-hz"}, "unknown options: x, y, z"},
      {{"--=1", "-1"}, "unknown options: , 1"},
      {{"--jobs"}, "missing value after '--jobs'"},
      {{"--nope", "--jobs"}, "missing value after '--jobs'"},
      {{"--quiet=yes"}, "unexpected value after '--quiet'"},
      {{"-vh=1"}, "unexpected value after '-vh'"},
      // Bytes that are not UTF-8 show as U+FFFD, one each; a character past U+FFFF among
      // one-letter options is two unknown letters.
      {{"--a\xff\xfe"}, "unknown option 'a\xEF\xBF\xBD\xEF\xBF\xBD'"},
      {{"-\xC3\xA9"}, "unknown option '\xC3\xA9'"},
      {{"-\xF0\x9F\x98\x80"}, "unknown options: \xEF\xBF\xBD, \xEF\xBF\xBD"},
  };
  for (const auto &[words, error] : cases) {
    CommandLine line = exampleLine();
    const Read read = readOf(line, words);
    EXPECT_FALSE(read.ok) << words.front();
    EXPECT_EQ(read.error, error) << words.front();
  }
}

TEST(CommandLine, ShowsBytesThatAreNotUtf8AsReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"plain \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "plain \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"lat\xE9", "lat" + r},
      // A sequence cut short, an overlong form, a surrogate and a code point past U+10FFFF.
      {"\xE2\x82", r + r},
      {"\xE2\x82z", r + r + "z"},
      {"\xC0\x80", r + r},
      {"\xED\xA0\x80", r + r + r},
      {"\xF4\x90\x80\x80", r + r + r + r},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
  };
  for (const auto &[bytes, text] : cases) {
    EXPECT_EQ(textOfBytes(bytes), text) << bytes;
  }
}

TEST(CommandLine, HelpWrapsEachDescriptionBesideTheNames) {
  CommandLine line = exampleLine();
  line.addOption({{"long"},
                  "VALUE",
                  "A description long enough to run past the end of one line, so that it "
                  "wraps at the space before the seventy-ninth column.\nAnd a line of its own.",
                  {}});
  const std::string expected =
      "Usage: ./program [options]\n"
      "What it is.\n"
      "\n"
      "Options:\n"
      "  -h, --help      Displays help.\n"
      "  -v, --version   Displays the version.\n"
      "  --jobs <N>      Jobs at once.\n"
      "  --quiet         Says less.\n"
      "  -o <FILE>       Where it goes.\n"
      "  --long <VALUE>  A description long enough to run past the end of one line, so\n"
      "                  that it wraps at the space before the seventy-ninth column.\n"
      "                  And a line of its own.\n"
      "  --extra\n";
  const CommandLineOption extra{{"extra"}, {}, {}, {}};
  EXPECT_EQ(line.helpText("./program", "What it is.", {&extra, 1}), expected);
}

} // namespace
} // namespace bs
