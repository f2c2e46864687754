/*
 * Splits the program's arguments into options, values and positional arguments, keeps them as
 * bytes, and words errors and help as text. Options must be declared with addOption() before
 * parse() runs, since whether a name is known and takes a value is looked up among them. parse()
 * sends long options through found() and takeValue(), and runs of letters through takeLetters();
 * these share the index `at`, so a value taken from the next argument is not read again as an
 * option. The queries and errorText() answer from the lists that the last parse() filled.
 */
#include "app/command_line.h"

#include <algorithm>
#include <utility>

namespace bs {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of `bytes`, or 0.
std::size_t sequenceLength(std::string_view bytes) {
  // `bytes` must not be empty; textOfBytes() and takeLetters() both call this only while bytes are
  // left.
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  char32_t least = 0;
  char32_t code = 0;
  // The lead byte gives the length, the first bits of the code and the least code that needs this
  // length. 0xC0 and 0xC1 are left out because they could only begin overlong forms.
  if (first >= 0xC2 && first < 0xE0) {
    length = 2;
    least = 0x80;
    code = first & 0x1Fu;
  } else if (first >= 0xE0 && first < 0xF0) {
    length = 3;
    least = 0x800;
    code = first & 0x0Fu;
  } else if (first >= 0xF0 && first < 0xF5) {
    length = 4;
    least = 0x10000;
    code = first & 0x07u;
  } else {
    return 0;
  }
  if (bytes.size() < length) {
    return 0;
  }
  // Each further byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and then 0x20AC, which
  // is at least 0x800, so the length is 3.
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if (!continuation(next)) {
      return 0;
    }
    code = (code << 6) | (next & 0x3Fu);
  }
  // These cases have the right byte pattern but no valid code: E0 80 80 gives 0, below 0x800; ED
  // A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return code < least || surrogate || code > 0x10FFFF ? 0 : length;
}

// White space as help's wrapping breaks at it.
bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Characters, not bytes, as help counts its columns.
std::size_t columns(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return !continuation(static_cast<unsigned char>(c));
  }));
}

std::string padded(std::string text, std::size_t width) {
  // Text already as wide as the column is returned whole, never cut.
  const std::size_t used = columns(text);
  if (used < width) {
    text.append(width - used, ' ');
  }
  return text;
}

// One option's lines of help: `names` in a column `width` wide, the description wrapped
// beside it within 79 columns, at white space where it can be and at a line feed always.
std::string helpLines(const std::string &names, std::size_t width, std::string_view description) {
  const std::string indentation = "  ";
  // The columns left for the description: with a width of 13 it is 79 - 16 = 63. The subtraction
  // is unsigned, so `width` must stay below 76; helpText() caps it at 50, which leaves 26.
  const std::size_t widest = 79 - (indentation.size() + width + 1);
  std::string text;
  bool namesShown = false;
  // Gives the names on the first call and blanks of the same width on later ones, so wrapped lines
  // stay aligned under the description.
  const auto nameColumn = [&] {
    const std::string shown = namesShown ? "" : names;
    namesShown = true;
    return padded(shown, width);
  };
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t lineStart = 0;
  std::size_t lastSpace = kNone;
  std::size_t x = 0;
  const std::size_t length = description.size();
  for (std::size_t i = 0; i < length; ++i) {
    ++x;
    const char c = description[i];
    if (space(c)) {
      lastSpace = i;
    }
    std::size_t breakAt = kNone;
    std::size_t nextLineStart = 0;
    // A line that has grown too long goes back to its last white space, which is dropped, and the
    // scan resumes from there. Without any white space it is cut at the width limit instead.
    if (x > widest && lastSpace != kNone) {
      breakAt = lastSpace;
      nextLineStart = lastSpace + 1;
    } else if ((x > widest - 1 && lastSpace == kNone) || i == length - 1) {
      breakAt = i + 1;
      nextLineStart = i + 1;
    } else if (c == '\n') {
      breakAt = i;
      nextLineStart = i + 1;
    }
    if (breakAt != kNone) {
      text += indentation + nameColumn() + ' ';
      text.append(description.substr(lineStart, breakAt - lineStart));
      text += '\n';
      x = 0;
      lastSpace = kNone;
      lineStart = nextLineStart;
      // A line does not start with a space; the character it starts with is not counted.
      if (lineStart < length && space(description[lineStart])) {
        ++lineStart;
      }
      i = lineStart;
    }
  }
  // With an empty description the loop never runs, so the names still need a line of their own.
  if (!namesShown) {
    text += indentation + names + '\n';
  }
  return text;
}

std::string spelling(const std::string &name) { return (name.size() == 1 ? "-" : "--") + name; }

std::string namesColumn(const CommandLineOption &option) {
  std::string text;
  for (const std::string &name : option.names) {
    text += (text.empty() ? "" : ", ") + spelling(name);
  }
  if (!option.valueName.empty()) {
    text += " <" + option.valueName + ">";
  }
  return text;
}

} // namespace

// Only one byte is dropped after a failure, so that a good character right behind a broken one
// survives: E2 82 41 gives two U+FFFD and then "A".
std::string textOfBytes(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t length = sequenceLength(bytes);
    if (length == 0) {
      text += kReplacement;
      bytes.remove_prefix(1);
    } else {
      text.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    }
  }
  return text;
}

// `values_` is parallel to `options_`: both must grow together, as an index from indexOf() is used
// in either.
void CommandLine::addOption(CommandLineOption option) {
  options_.push_back(std::move(option));
  values_.emplace_back();
}

// When two options share a name, the one added first wins.
std::optional<std::size_t> CommandLine::indexOf(std::string_view name) const {
  for (std::size_t i = 0; i < options_.size(); ++i) {
    const auto &names = options_[i].names;
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      return i;
    }
  }
  return std::nullopt;
}

// A known name is noted before its value is looked for, so isSet() is true even for an option
// whose value turns out to be missing.
bool CommandLine::found(const std::string &name) {
  (indexOf(name) ? namesFound_ : unknownNames_).push_back(name);
  return indexOf(name).has_value();
}

bool CommandLine::takeValue(const std::string &name, std::string_view argument,
                            std::span<char *const> arguments, std::size_t &at) {
  const auto index = indexOf(name);
  // found() has already noted an unknown name as an error. takeLetters() can still end up here
  // with one, and it must not consume an argument.
  if (!index) {
    return true;
  }
  const auto equals = argument.find('=');
  if (options_[*index].valueName.empty()) {
    if (equals != std::string_view::npos) {
      error_ = "unexpected value after '" + textOfBytes(argument.substr(0, equals)) + "'";
      return false;
    }
    return true;
  }
  if (equals != std::string_view::npos) {
    // "--name=" stores an empty value, which counts as given and keeps valueBytes() from using the
    // default.
    values_[*index].emplace_back(argument.substr(equals + 1));
    return true;
  }
  // Moves the caller's index onto the value, so parse() goes on behind it.
  if (++at == arguments.size()) {
    error_ = "missing value after '" + textOfBytes(argument) + "'";
    return false;
  }
  values_[*index].emplace_back(arguments[at]);
  return true;
}

bool CommandLine::takeLetters(std::string_view argument, std::span<char *const> arguments,
                              std::size_t &at) {
  bool ok = true;
  std::string name;
  for (std::size_t pos = 1; pos < argument.size();) {
    // A letter is a character, or a byte that begins none. A character beyond the first
    // 65536 counts as two letters, neither of them a character, as UTF-16 holds it in two
    // units; both are unknown.
    const std::size_t length = std::max<std::size_t>(1, sequenceLength(argument.substr(pos)));
    name = argument.substr(pos, length);
    pos += length;
    if (length == 4) {
      name = kReplacement;
      found(name);
    }
    if (!found(name)) {
      ok = false;
      continue;
    }
    const bool more = pos < argument.size();
    // With "-ofile" or "-o=file" the value is "file". A bare "-o" leaves the loop, and takeValue()
    // below fetches the next argument.
    if (!options_[*indexOf(name)].valueName.empty()) {
      // The rest of the argument, after an "=" if one follows the letter, is the value;
      // without a rest it is the next argument.
      if (!more) {
        break;
      }
      values_[*indexOf(name)].emplace_back(argument.substr(argument[pos] == '=' ? pos + 1 : pos));
      return ok;
    }
    // A switch followed by "=", as in "-v=1", stops here so that takeValue() reports the
    // unexpected value instead of "=" being read as a letter.
    if (more && argument[pos] == '=') {
      break;
    }
  }
  // takeValue() stands before `ok` so that the value is consumed even after an unknown letter;
  // otherwise parse() would read it as an argument of its own.
  return takeValue(name, argument, arguments, at) && ok;
}

bool CommandLine::parse(std::span<char *const> arguments) {
  namesFound_.clear();
  unknownNames_.clear();
  positionals_.clear();
  error_.clear();
  // Only the inner lists are emptied; the outer one must keep an entry for each option.
  for (auto &values : values_) {
    values.clear();
  }
  bool ok = true;
  bool optionsEnded = false;
  for (std::size_t at = 1; at < arguments.size(); ++at) {
    const std::string_view argument = arguments[at];
    if (optionsEnded || !argument.starts_with('-') || argument == "-") {
      positionals_.emplace_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument.starts_with("--")) {
      // Without an "=" the count wraps to a huge number, which substr() limits to the end of the
      // argument. "--" is handled above, so "=" stands at index 2 at the earliest.
      const std::string name(argument.substr(2, argument.find('=') - 2));
      // `ok` comes last so that scanning goes on after an error and every unknown name is
      // gathered.
      ok = found(name) && takeValue(name, argument, arguments, at) && ok;
    } else {
      ok = takeLetters(argument, arguments, at) && ok;
    }
  }
  return ok;
}

std::string CommandLine::errorText() const {
  // An error about a value takes precedence over unknown names, which are then not listed.
  if (!error_.empty()) {
    return error_;
  }
  std::string names;
  for (std::size_t i = 0; i < unknownNames_.size(); ++i) {
    names += (i == 0 ? "" : ", ") + textOfBytes(unknownNames_[i]);
  }
  if (unknownNames_.size() == 1) {
    return "unknown option '" + names + "'";
  }
  return unknownNames_.empty() ? "" : "unknown options: " + names;
}

bool CommandLine::isSet(std::string_view name) const {
  // Compares indices, not spellings, so an option given as "-o" is also set when asked for by its
  // longer name.
  const auto index = indexOf(name);
  return index && std::any_of(namesFound_.begin(), namesFound_.end(),
                              [&](const std::string &n) { return indexOf(n) == index; });
}

std::string CommandLine::value(std::string_view name) const {
  const auto values = valueBytes(name);
  return values.empty() ? "" : textOfBytes(values.back());
}

std::vector<std::string> CommandLine::valueBytes(std::string_view name) const {
  const auto index = indexOf(name);
  if (!index) {
    return {};
  }
  if (!values_[*index].empty()) {
    return values_[*index];
  }
  // An empty default counts as none and gives an empty list, not a list with one empty string.
  const std::string &fallback = options_[*index].defaultValue;
  return fallback.empty() ? std::vector<std::string>{} : std::vector<std::string>{fallback};
}

std::string CommandLine::helpText(std::string_view program, std::string_view description,
                                  std::span<const CommandLineOption> extra) const {
  std::vector<CommandLineOption> all = options_;
  all.insert(all.end(), extra.begin(), extra.end());
  std::string text = "Usage: " + textOfBytes(program) + (all.empty() ? "" : " [options]") + "\n";
  if (!description.empty()) {
    text.append(description);
    text += '\n';
  }
  text += '\n';
  if (!all.empty()) {
    text += "Options:\n";
  }
  std::size_t widest = 0;
  for (const CommandLineOption &option : all) {
    widest = std::max(widest, columns(namesColumn(option)));
  }
  // Names longer than 50 columns do not widen the column for all options; they push only their own
  // description to the right.
  const std::size_t width = std::min<std::size_t>(50, widest + 1);
  for (const CommandLineOption &option : all) {
    text += helpLines(namesColumn(option), width, option.description);
  }
  return text;
}

} // namespace bs
