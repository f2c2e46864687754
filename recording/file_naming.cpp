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

} // namespace bs
