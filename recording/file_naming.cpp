#include "recording/file_naming.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <pwd.h>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace bs {

LocalTime systemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::string timeStamp(const LocalTime &time) {
  // Each field is reduced to two digits, so the stamp keeps its 17 characters whatever it
  // is given.
  const auto two = [](int value) { return ((value % 100) + 100) % 100; };
  std::array<char, 18> text{};
  std::snprintf(text.data(), text.size(), "%02d_%02d_%02d_%02d_%02d_%02d", two(time.year),
                two(time.month), two(time.day), two(time.hour), two(time.minute), two(time.second));
  return text.data();
}

std::string waveFileName(const std::string &baseText, const LocalTime &time) {
  return baseText + timeStamp(time) + ".wav";
}

std::string numberedWaveFileName(const std::string &baseText, const LocalTime &time, int number) {
  const std::string stem = baseText + timeStamp(time);
  return number <= 1 ? stem + ".wav" : stem + "_" + std::to_string(number) + ".wav";
}

namespace {

// The stamp at the end of `stem`: 17 characters, two digits and an underscore by turns.
std::optional<LocalTime> stampAtEnd(std::string_view stem) {
  constexpr std::size_t kStampLength = 17;
  if (stem.size() < kStampLength) {
    return std::nullopt;
  }
  const std::string_view stamp = stem.substr(stem.size() - kStampLength);
  std::array<int, 6> fields{};
  for (std::size_t field = 0; field < fields.size(); ++field) {
    const char tens = stamp[3 * field];
    const char units = stamp[3 * field + 1];
    if (tens < '0' || tens > '9' || units < '0' || units > '9' ||
        (field < 5 && stamp[3 * field + 2] != '_')) {
      return std::nullopt;
    }
    fields[field] = (tens - '0') * 10 + (units - '0');
  }
  const LocalTime time{2000 + fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
  if (time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31 || time.hour > 23 ||
      time.minute > 59 || time.second > 60) {
    return std::nullopt;
  }
  return time;
}

} // namespace

std::optional<LocalTime> timeStampOfName(const std::string &fileName) {
  std::string_view stem = fileName;
  const std::size_t slash = stem.find_last_of('/');
  if (slash != std::string_view::npos) {
    stem.remove_prefix(slash + 1);
  }
  constexpr std::size_t kSuffix = 4;
  if (stem.size() < kSuffix || (stem.substr(stem.size() - kSuffix) != ".wav" &&
                                stem.substr(stem.size() - kSuffix) != ".WAV")) {
    return std::nullopt;
  }
  stem.remove_suffix(kSuffix);
  // A second file of the same second has "_2", "_3", ... after its stamp.
  const std::size_t underscore = stem.find_last_of('_');
  if (underscore != std::string_view::npos && underscore + 1 < stem.size() &&
      stem.find_first_not_of("0123456789", underscore + 1) == std::string_view::npos &&
      stem.substr(underscore + 1) != "0" && stem.substr(underscore + 1) != "1") {
    if (auto time = stampAtEnd(stem.substr(0, underscore))) {
      return time;
    }
  }
  return stampAtEnd(stem);
}

bool waveNameTaken(const std::string &waveFileName) {
  const auto taken = [](const std::string &name) {
    std::error_code error;
    const auto type = std::filesystem::symlink_status(name, error).type();
    // A folder that cannot be read takes no name: creating the file will tell why.
    return !error && type != std::filesystem::file_type::not_found;
  };
  return taken(waveFileName) || taken(dropoutsFileName(waveFileName));
}

std::string freeWaveFileName(const std::string &baseText, const LocalTime &time, int firstNumber,
                             int &number) {
  number = std::max(firstNumber, 1);
  std::string name = numberedWaveFileName(baseText, time, number);
  while (waveNameTaken(name)) {
    name = numberedWaveFileName(baseText, time, ++number);
  }
  return name;
}

std::string freeWaveFileName(const std::string &baseText, const LocalTime &time) {
  int number = 1;
  return freeWaveFileName(baseText, time, 1, number);
}

std::string dropoutsFileName(const std::string &waveFileName) {
  constexpr std::string_view kWave = ".wav";
  std::string_view stem = waveFileName;
  if (stem.ends_with(kWave)) {
    stem.remove_suffix(kWave.size());
  }
  return std::string(stem) + ".dropouts.txt";
}

std::filesystem::path waveFolder(const std::string &fileName) {
  return std::filesystem::path(fileName).parent_path();
}

std::string folderBaseText(const std::string &folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + '/';
}

std::string defaultBaseFileText() {
  std::string home;
  if (const char *env = std::getenv("HOME"); env != nullptr && *env != '\0') {
    home = env;
  } else if (const passwd *user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
    home = user->pw_dir;
  }
  if (home.empty()) {
    return "BearingScope_Wav_Files/";
  }
  if (home.back() != '/') {
    home += '/';
  }
  return home + "BearingScope_Wav_Files/";
}

std::optional<UtcTime> startUtcOf(std::optional<LocalTime> stated, const std::string &fileName) {
  if (!stated) {
    stated = timeStampOfName(fileName);
  }
  return stated ? utcOfLocalTime(*stated) : std::nullopt;
}

} // namespace bs
