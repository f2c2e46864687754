#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bs {

// An option the command line takes.
struct CommandLineOption {
  // Its names, without dashes: a one-letter name is spelled with one dash, a longer one with
  // two. The first is the one help lists first.
  std::vector<std::string> names;
  // What its value is called in help; empty for a switch, which takes none.
  std::string valueName;
  std::string description;
  // What value() gives while the option is not given.
  std::string defaultValue;
};

// A command line read by the usual rules of the program's options:
// - "--name" is a long option, its value after "=" or in the next argument (which is taken
//   as the value even when it starts with a dash);
// - "-abc" is the one-letter options a, b and c; one that takes a value takes the rest of
//   the argument (after an "=" if one follows it), or the next argument when none is left;
// - "-" alone and every argument that does not start with a dash is a positional argument,
//   wherever it stands, and every argument after "--" is one;
// - an option may be given more than once, and each value is kept.
// Unknown options are all named in the error; a value missing at the end or given to a
// switch is one too. The arguments are kept as their bytes, as a file's name needs them;
// where they are shown as text, bytes that are not UTF-8 show as U+FFFD, one each.
class CommandLine {
public:
  void addOption(CommandLineOption option);

  // Reads `arguments`, main's argv with the program's name first; false when they hold an
  // error, which errorText() then words.
  bool parse(std::span<char *const> arguments);
  // What parse() found wrong, in the program's words ("unknown option 'x'", lower case and
  // no full stop); empty when nothing was.
  std::string errorText() const;

  // Whether the option with any of its names was given; `name` is any of them.
  bool isSet(std::string_view name) const;
  // The last value given to the option, as text, or its default while it is not given.
  std::string value(std::string_view name) const;
  // Every value given to the option as its bytes, in order; the default while none is.
  std::vector<std::string> valueBytes(std::string_view name) const;
  // The names of the options found, as given, in order; a name given twice is there twice.
  const std::vector<std::string> &namesFound() const { return namesFound_; }
  // The positional arguments as their bytes, in order.
  const std::vector<std::string> &positionalBytes() const { return positionals_; }

  // The help text: the usage line for `program`, the description, and every option with its
  // description wrapped beside it, and then `extra` as more options.
  std::string helpText(std::string_view program, std::string_view description,
                       std::span<const CommandLineOption> extra = {}) const;

private:
  std::optional<std::size_t> indexOf(std::string_view name) const;
  // Notes an option found on the command line; false when it is unknown.
  bool found(const std::string &name);
  // Takes the value of the option `name` found in `argument` (after "=") or in the next
  // argument; false with the error noted when it is missing or not wanted.
  bool takeValue(const std::string &name, std::string_view argument,
                 std::span<char *const> arguments, std::size_t &at);

  // Takes the one-letter options run together in `argument`, and the value of the last.
  bool takeLetters(std::string_view argument, std::span<char *const> arguments, std::size_t &at);

  std::vector<CommandLineOption> options_;
  std::vector<std::string> namesFound_;
  std::vector<std::string> unknownNames_;
  // The values given, by the index of their option.
  std::vector<std::vector<std::string>> values_;
  std::vector<std::string> positionals_;
  std::string error_;
};

// Bytes as text: UTF-8 as it is, and U+FFFD for each byte that does not begin a well-formed
// sequence (an overlong form, a surrogate or a code point past U+10FFFF included).
std::string textOfBytes(std::string_view bytes);

} // namespace bs
