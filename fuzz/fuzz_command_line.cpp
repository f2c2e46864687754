// The command line on any arguments, read with the program's option table: it never fails, a
// refusal says why in text and an accepted line says nothing, the values and positional
// arguments are the bytes given, every text shown is UTF-8, and help lists every option.
//
// Input: the arguments after the program's name, separated by NUL bytes.
#include "fuzz/fuzz_support.h"

#include "app/command_line.h"
#include "app/option_table.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

using namespace bs;
using namespace bs::fuzz;

namespace {

// What the text decoder gives for its own output is that output: it is UTF-8.
bool utf8(const std::string &text) { return textOfBytes(text) == text; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<std::string> words{"bearingscope"};
  std::string_view rest(reinterpret_cast<const char *>(data), size);
  for (std::size_t end = rest.find('\0'); !rest.empty(); end = rest.find('\0')) {
    words.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  std::vector<char *> argv;
  for (std::string &word : words) {
    argv.push_back(word.data());
  }
  CommandLine line;
  addOptions(line);
  const bool accepted = line.parse(argv);
  const std::string error = line.errorText();
  require(accepted == error.empty(), "a refusal and only a refusal says why");
  require(utf8(error), "the error is text");

  std::size_t given = 0;
  for (const OptionRow &row : optionTable()) {
    const std::string &name = row.names.front();
    require(utf8(line.value(name)), "a value shown is text");
    if (!accepted || row.valueName.empty() || !line.isSet(name)) {
      continue;
    }
    for (const std::string &value : line.valueBytes(name)) {
      // Each value is an argument as given, or the rest of one after a name and "=".
      const bool asGiven = std::any_of(words.begin() + 1, words.end(), [&](const std::string &w) {
        return w == value || w.ends_with("=" + value) || w.ends_with(value);
      });
      require(asGiven, "a value is the bytes given");
      ++given;
    }
  }
  for (const std::string &positional : line.positionalBytes()) {
    require(std::find(words.begin() + 1, words.end(), positional) != words.end(),
            "a positional argument is one given");
  }
  require(!accepted || given + line.positionalBytes().size() <= words.size() - 1,
          "each argument gives one value or positional argument at most");
  if (accepted) {
    (void)optionConflict(line);
  }
  const std::string help = line.helpText(words.size() > 1 ? words[1] : "", "A description.");
  require(utf8(help), "help is text");
  for (const OptionRow &row : optionTable()) {
    require(help.find("--" + row.names.front()) != std::string::npos, "help lists every option");
  }
  return 0;
}
