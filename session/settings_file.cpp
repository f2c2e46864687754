#include "session/settings_file.h"

#include "analysis/bands.h"
#include "base/capped_read.h"
#include "base/file_output.h"
#include "base/letter_case.h"
#include "base/parse.h"
#include "recording/file_limits.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

namespace bs {

namespace {

// Nothing when the value is taken, or why not.
using Reader = std::optional<SettingFault> (*)(std::string_view text, OperatorSettings &settings);
// The values of a key's lines; none when the settings do not give it.
using Writer = std::vector<std::string> (*)(const OperatorSettings &settings);

// One key of the file: where it stands, what it takes and how it is read and written.
struct Key {
  std::string_view section;
  std::string_view name;
  // What the value must be, for the message `name: "text" is not <wanted>`.
  std::string wanted;
  // Written on the line above the key; empty for none.
  std::string comment;
  Reader read;
  Writer write;
  // A key that may stand on several lines, each adding a value; others are given once.
  bool repeats = false;
};

// A settings file larger than this is not one an operator wrote or the program saved.
constexpr std::size_t kLargestFile = 1 << 20;
// A message lists this many problems and counts the rest.
constexpr std::size_t kProblemsListed = 20;
// Longest value quoted in a message, in bytes.
constexpr std::size_t kLongestShown = 60;

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The text in double quotes, cut short (at a character's start) when it is long.
std::string shown(std::string_view text) {
  if (text.size() <= kLongestShown) {
    return '"' + std::string(text) + '"';
  }
  std::size_t cut = kLongestShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return '"' + std::string(text.substr(0, cut)) + "...\"";
}

// A text value: one pair of double quotes around it is taken off, so that a value can keep
// blanks at its ends.
std::string_view unquoted(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

std::string quotedIfNeeded(const std::string &text) {
  const bool blankEnds = !text.empty() && (kBlanks.find(text.front()) != std::string_view::npos ||
                                           kBlanks.find(text.back()) != std::string_view::npos);
  return blankEnds || unquoted(text).size() != text.size() ? '"' + text + '"' : text;
}

template <auto member, auto parse>
std::optional<SettingFault> readValue(std::string_view text, OperatorSettings &s) {
  const auto parsed = parse(text);
  if (!parsed) {
    return parsed.fault();
  }
  s.*member = *parsed;
  return std::nullopt;
}

template <auto member>
std::optional<SettingFault> readText(std::string_view text, OperatorSettings &s) {
  const std::string_view value = unquoted(text);
  if (value.empty()) {
    return SettingFault::NotAChoice;
  }
  s.*member = std::string(value);
  return std::nullopt;
}

// The items of a list separated by commas, blanks around them left out; none when an item is
// empty or there are more than `most`.
std::optional<std::vector<std::string_view>> listItems(std::string_view text, std::size_t most) {
  std::vector<std::string_view> items;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    const auto end = std::min(text.find(',', at), text.size());
    const std::string_view item = trimmed(text.substr(at, end - at));
    if (item.empty() || items.size() == most) {
      return std::nullopt;
    }
    items.push_back(item);
    at = end;
  }
  return items;
}

// Gains separated by commas; blanks around them do not count.
std::optional<SettingFault> readGains(std::string_view text, OperatorSettings &s) {
  std::vector<std::int32_t> gains;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    const auto end = std::min(text.find(',', at), text.size());
    const auto gain = parseBandGain(text.substr(at, end - at));
    if (!gain) {
      return gain.fault();
    }
    if (gains.size() == static_cast<std::size_t>(kBandSliderCount)) {
      return SettingFault::OutOfRange;
    }
    gains.push_back(*gain);
    at = end;
  }
  s.bandGainsDb = std::move(gains);
  return std::nullopt;
}

ArrayLayout &arrayOf(OperatorSettings &s) {
  if (!s.array) {
    s.array.emplace();
  }
  return *s.array;
}

// A transducer's place, "x, y" in metres, added to the array.
std::optional<SettingFault> readTransducer(std::string_view text, OperatorSettings &s) {
  const auto items = listItems(text, 2);
  if (!items || items->size() != 2) {
    return SettingFault::NotANumber;
  }
  const auto x = parseDecimal((*items)[0]);
  const auto y = parseDecimal((*items)[1]);
  if (!x || !y) {
    return SettingFault::NotANumber;
  }
  if (std::fabs(*x) > kFarthestPlace || std::fabs(*y) > kFarthestPlace) {
    return SettingFault::OutOfRange;
  }
  arrayOf(s).transducers.push_back({*x, *y});
  return std::nullopt;
}

// A group's channels, counted from 1, added to the array.
std::optional<SettingFault> readGroup(std::string_view text, OperatorSettings &s) {
  const auto items = listItems(text, kMostTransducers);
  if (!items) {
    return SettingFault::OutOfRange;
  }
  std::vector<std::int32_t> channels;
  for (const std::string_view item : *items) {
    const auto channel = parseDecimal(item);
    if (!channel) {
      return SettingFault::NotANumber;
    }
    if (*channel != std::floor(*channel)) {
      return SettingFault::NotWhole;
    }
    if (*channel < 1 || *channel > static_cast<double>(kMostTransducers)) {
      return SettingFault::OutOfRange;
    }
    channels.push_back(static_cast<std::int32_t>(*channel));
  }
  arrayOf(s).groups.push_back(std::move(channels));
  return std::nullopt;
}

std::string valueText(double value) { return settingText(value); }
std::string valueText(std::int32_t value) { return std::to_string(value); }
std::string valueText(std::int16_t value) { return std::to_string(value); }
std::string valueText(bool value) { return value ? "true" : "false"; }
std::string valueText(CrossWeighting weighting) { return weightingName(weighting); }
std::string valueText(const std::string &text) { return quotedIfNeeded(text); }
std::string valueText(const std::vector<std::int32_t> &numbers) {
  std::string text;
  for (const std::int32_t number : numbers) {
    text += (text.empty() ? "" : ", ") + std::to_string(number);
  }
  return text;
}

template <auto member> std::vector<std::string> writeValue(const OperatorSettings &s) {
  const auto &value = s.*member;
  return value ? std::vector<std::string>{valueText(*value)} : std::vector<std::string>{};
}

std::vector<std::string> writeTransducers(const OperatorSettings &s) {
  std::vector<std::string> lines;
  if (s.array) {
    for (const PlanePoint &place : s.array->transducers) {
      lines.push_back(valueText(place.x) + ", " + valueText(place.y));
    }
  }
  return lines;
}

std::vector<std::string> writeGroups(const OperatorSettings &s) {
  std::vector<std::string> lines;
  if (s.array) {
    for (const auto &group : s.array->groups) {
      lines.push_back(valueText(group));
    }
  }
  return lines;
}

const std::vector<Key> &keys() {
  using S = OperatorSettings;
  const std::string onOff = "true or false";
  static const std::vector<Key> table = {
      {"transducers", "speed_of_sound", speedOfSoundRange(),
       "Speed of sound in metres per second: about 343 in air, 1500 in sea water.",
       readValue<&S::speedOfSound, parseSpeedOfSound>, writeValue<&S::speedOfSound>},
      {"transducers", "separation", separationRange(), "Metres between the two transducers.",
       readValue<&S::separation, parseSeparation>, writeValue<&S::separation>},
      {"transducers", "reflect", onOff,
       "Mirror the drawn bearing to the other side: " + onOff + ".",
       readValue<&S::reflect, parseSwitch>, writeValue<&S::reflect>},

      {"correlation", "threshold", thresholdRange(),
       "Peak a detection must exceed, in thousandths of the correlation coefficient.",
       readValue<&S::threshold, parseThreshold>, writeValue<&S::threshold>},
      {"correlation", "block_size", blockSizeRange(),
       "Samples per correlation block: " + blockSizeRange() + ".",
       readValue<&S::blockSize, parseBlockSize>, writeValue<&S::blockSize>},
      {"correlation", "weighting", weightingRange(),
       "Weighting of the cross spectrum: plain, or phat (phase transform).",
       readValue<&S::weighting, parseWeighting>, writeValue<&S::weighting>},
      {"correlation", "subsample", onOff, "Refine the delay between whole samples: " + onOff + ".",
       readValue<&S::subsample, parseSwitch>, writeValue<&S::subsample>},

      {"recording", "folder", "a folder name",
       "Base File Dir: the folder of the wave files (ending in /), or their names' start.",
       readText<&S::folder>, writeValue<&S::folder>},
      {"recording", "size_limit_kb", limitKbRange(), "Maximum File Size in kilobytes (1000 bytes).",
       readValue<&S::sizeLimitKb, parseLimitKb>, writeValue<&S::sizeLimitKb>},
      {"recording", "limit_on", onOff,
       "Limit File Size: start a new file at that size: " + onOff + ".",
       readValue<&S::limitOn, parseSwitch>, writeValue<&S::limitOn>},

      {"bands", "gains_db", bandGainsRange(),
       "The Filter sliders: the gain in dB of each half-octave band from 100 Hz up, each " +
           bandGainRange() + ".",
       readGains, writeValue<&S::bandGainsDb>},
      {"bands", "equalizer", onOff, "EQ On/Off: the band equalizer on: " + onOff + ".",
       readValue<&S::equalizer, parseSwitch>, writeValue<&S::equalizer>},
      {"bands", "low_pass_khz", cornerKhzRange(),
       "Corners of Set Low Pass, Set High Pass and Set Band Pass, in kHz.",
       readValue<&S::lowPassKhz, parseCornerKhz>, writeValue<&S::lowPassKhz>},
      {"bands",
       "high_pass_khz",
       cornerKhzRange(),
       {},
       readValue<&S::highPassKhz, parseCornerKhz>,
       writeValue<&S::highPassKhz>},

      {"background", "afc", onOff,
       "AFC: cut each band in proportion to its average, so a steady background fades.",
       readValue<&S::afc, parseSwitch>, writeValue<&S::afc>},
      {"background", "use_high_pass", onOff,
       "Use High Pass: leave the bands below the high-pass corner out of AFC: " + onOff + ".",
       readValue<&S::useHighPass, parseSwitch>, writeValue<&S::useHighPass>},
      {"background", "averaging_seconds", averagingSecondsRange(),
       "Background Subtraction Averaging Time, in seconds.",
       readValue<&S::averagingSeconds, parseAveragingSeconds>, writeValue<&S::averagingSeconds>},

      {"input", "device", "a device name",
       "Input device as the Input menu names it; left out, the program chooses.",
       readText<&S::device>, writeValue<&S::device>},
      {"input", "rate", rateRange(), "Digitizing rate in samples per second.",
       readValue<&S::rate, parseRate>, writeValue<&S::rate>},

      {"array", "transducer", "a place x, y in metres",
       "Transducers of an array for --array, a line each in channel order: x, y in metres "
       "(the azimuth is 0 along +y and 90 along +x).",
       readTransducer, writeTransducers, true},
      {"array", "group",
       "channels from 1 to " + std::to_string(kMostTransducers) + ", separated by commas",
       "Groups placed far apart, a line each: their channels from 1. Where the groups' "
       "bearings cross is a fix.",
       readGroup, writeGroups, true},
  };
  return table;
}

bool knownSection(std::string_view name) {
  const auto &table = keys();
  return std::any_of(table.begin(), table.end(),
                     [name](const Key &key) { return key.section == name; });
}

const Key *findKey(std::string_view section, std::string_view name) {
  const auto &table = keys();
  const auto found = std::find_if(table.begin(), table.end(), [&](const Key &key) {
    return key.name == name && (section.empty() || key.section == section);
  });
  return found == table.end() ? nullptr : &*found;
}

// Reads the file line by line, keeping the section the lines are in.
class LineReader {
public:
  explicit LineReader(SettingsRead &read) : read_(read) {}

  void take(int number, std::string_view line) {
    number_ = number;
    if (line.find('\0') != std::string_view::npos) {
      problem("holds a zero byte, which no setting takes");
      return;
    }
    const std::string_view text = trimmed(line);
    if (text.empty() || text.front() == '#' || text.front() == ';') {
      return;
    }
    if (text.front() == '[') {
      takeSection(text);
      return;
    }
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) {
      problem(shown(text) + " is neither a [section] nor a key = value");
      return;
    }
    takeValue(lowerCase(trimmed(text.substr(0, equals))), trimmed(text.substr(equals + 1)));
  }

private:
  void problem(std::string text) { read_.problems.push_back({number_, std::move(text)}); }

  void takeSection(std::string_view text) {
    if (text.back() != ']') {
      problem(shown(text) + " is not a section: a section is written [name]");
      return;
    }
    sawSection_ = true;
    section_ = lowerCase(trimmed(text.substr(1, text.size() - 2)));
    sectionKnown_ = knownSection(section_);
    if (!sectionKnown_) {
      problem("unknown section [" + section_ + "]: its keys are left out");
    }
  }

  void takeValue(const std::string &name, std::string_view value) {
    if (name.empty()) {
      problem("no key before the = sign");
      return;
    }
    if (!sawSection_) {
      const Key *elsewhere = findKey({}, name);
      problem(name + " comes before any [section]" +
              (elsewhere ? "; it belongs in [" + std::string(elsewhere->section) + "]" : ""));
      return;
    }
    if (!sectionKnown_) {
      return;
    }
    const Key *key = findKey(section_, name);
    if (key == nullptr) {
      const Key *elsewhere = findKey({}, name);
      problem("unknown key " + name + " in [" + section_ + "]" +
              (elsewhere ? "; it belongs in [" + std::string(elsewhere->section) + "]" : ""));
      return;
    }
    if (const auto fault = key->read(value, read_.settings)) {
      problem(name + ": " + shown(value) +
              (*fault == SettingFault::NumberOutOfRange ? " is out of range, not " : " is not ") +
              key->wanted);
      return;
    }
    const auto [earlier, first] = seenOn_.try_emplace(key, number_);
    if (!first && !key->repeats) {
      problem(name + " is given again (first on line " + std::to_string(earlier->second) +
              "): this later value is used");
      earlier->second = number_;
    }
  }

  SettingsRead &read_;
  int number_ = 0;
  std::string section_;
  bool sawSection_ = false;
  bool sectionKnown_ = false;
  std::map<const Key *, int> seenOn_;
};

} // namespace

SettingsRead readSettingsText(std::string_view text) {
  SettingsRead read;
  if (text.starts_with(kByteOrderMark)) {
    text.remove_prefix(kByteOrderMark.size());
  }
  LineReader lines(read);
  int number = 0;
  while (!text.empty()) {
    const auto end = std::min(text.find_first_of("\r\n"), text.size());
    lines.take(++number, text.substr(0, end));
    // A line ends with CR LF, LF or CR alone.
    const std::size_t ending = text.substr(end).starts_with("\r\n") ? 2 : end < text.size();
    text.remove_prefix(end + ending);
  }
  return read;
}

std::variant<SettingsRead, std::string> loadSettingsFile(const std::string &path) {
  auto read = readCappedFile(path, kLargestFile, FileKinds::RegularOnly);
  if (auto *text = std::get_if<std::string>(&read)) {
    return readSettingsText(*text);
  }
  const ReadProblem &problem = std::get<ReadProblem>(read);
  switch (problem.kind) {
  case ReadProblem::Kind::Folder:
    return path + " is a folder, not a settings file";
  case ReadProblem::Kind::NotRegular:
    return path + " is not a regular file, so it is not read as a settings file";
  case ReadProblem::Kind::TooLarge:
    return path + " is larger than 1 MB: too large for a settings file";
  case ReadProblem::Kind::WouldWait:
  case ReadProblem::Kind::Failed:
    break;
  }
  return "cannot read the settings file " + path + ": " + problem.reason;
}

std::string settingsProblemsMessage(std::string_view name,
                                    const std::vector<SettingsProblem> &problems) {
  if (problems.empty()) {
    return {};
  }
  std::string message = "Not all of " + std::string(name) + " could be applied; the rest was.";
  for (std::size_t i = 0; i < std::min(problems.size(), kProblemsListed); ++i) {
    const SettingsProblem &problem = problems[i];
    message += "\n";
    message += problem.line > 0 ? "line " + std::to_string(problem.line) + ": " + problem.text
                                : problem.text;
  }
  if (problems.size() > kProblemsListed) {
    message += "\n... and " + std::to_string(problems.size() - kProblemsListed) + " more.";
  }
  return message;
}

std::string settingsFileText(const OperatorSettings &settings, std::vector<std::string> &leftOut) {
  std::string text = "# BearingScope settings: File > Open settings... in the window, or\n"
                     "# --settings FILE on the command line, where options override them.\n"
                     "# One key = value a line under its [section]; a line starting with # or ;\n"
                     "# is a comment. A key left out keeps the value the program has.\n";
  std::string_view section;
  for (const Key &key : keys()) {
    const auto values = key.write(settings);
    if (values.empty()) {
      continue;
    }
    // A section is written with its first key, so none stands empty.
    if (key.section != section) {
      section = key.section;
      text += "\n[" + std::string(section) + "]\n";
    }
    std::string lines;
    for (const std::string &value : values) {
      if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        leftOut.push_back(std::string(key.name) + " holds a line break, which a line cannot keep");
        continue;
      }
      lines += std::string(key.name) + " = " + value + "\n";
    }
    if (!key.comment.empty() && !lines.empty()) {
      text += "# " + key.comment + "\n";
    }
    text += lines;
  }
  return text;
}

std::optional<std::string> saveSettingsFile(const std::string &path, const std::string &text) {
  if (auto reason = replaceFile(path, text)) {
    return "cannot save the settings to " + path + ": " + *reason;
  }
  return std::nullopt;
}

void takeKeysOf(const OperatorSettings &from, OperatorSettings &into) {
  const auto take = [](const auto &given, auto &kept) {
    if (given) {
      kept = given;
    }
  };
  take(from.speedOfSound, into.speedOfSound);
  take(from.separation, into.separation);
  take(from.reflect, into.reflect);
  take(from.threshold, into.threshold);
  take(from.blockSize, into.blockSize);
  take(from.weighting, into.weighting);
  take(from.subsample, into.subsample);
  take(from.folder, into.folder);
  take(from.sizeLimitKb, into.sizeLimitKb);
  take(from.limitOn, into.limitOn);
  take(from.bandGainsDb, into.bandGainsDb);
  take(from.equalizer, into.equalizer);
  take(from.lowPassKhz, into.lowPassKhz);
  take(from.highPassKhz, into.highPassKhz);
  take(from.afc, into.afc);
  take(from.useHighPass, into.useHighPass);
  take(from.averagingSeconds, into.averagingSeconds);
  take(from.device, into.device);
  take(from.rate, into.rate);
  take(from.array, into.array);
}

void applySettings(const OperatorSettings &from, CorrelationSettings &settings) {
  settings.blockSize = from.blockSize.value_or(settings.blockSize);
  settings.threshold = from.threshold.value_or(settings.threshold);
  settings.weighting = from.weighting.value_or(settings.weighting);
  settings.subsample = from.subsample.value_or(settings.subsample);
  TransducerSettings &transducers = settings.transducers;
  transducers.speedOfSound = from.speedOfSound.value_or(transducers.speedOfSound);
  transducers.separation = from.separation.value_or(transducers.separation);
  transducers.reflect = from.reflect.value_or(transducers.reflect);
}

} // namespace bs
