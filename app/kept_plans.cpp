#include "app/kept_plans.h"

#include "base/capped_read.h"
#include "base/file_output.h"
#include "dsp/real_fft.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <variant>
#include <vector>

namespace bs {

namespace {

// Far more than the plans of every block length: FFTW writes a few hundred bytes a length.
constexpr std::size_t kLargestPlans = 1 << 20;

// The folder of the user's cache, without the program's own; empty when there is none.
std::string cacheFolder() {
  if (const char *cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/') {
    return cache;
  }
  if (const char *home = std::getenv("HOME"); home != nullptr && *home == '/') {
    return std::string(home) + "/.cache";
  }
  return {};
}

// The folder exists, or has been made for the user alone.
bool haveFolder(const std::string &folder) {
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// The lines of FFTW's plans, a plan a line, in order: FFTW writes the same plans in an order
// of its own each time.
std::vector<std::string_view> sortedLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    lines.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

} // namespace

KeptPlans::KeptPlans() {
  const std::string cache = cacheFolder();
  if (cache.empty()) {
    return;
  }
  path_ = cache + "/bearingscope/fft-plans-" + fftPlansKey();
  auto read = readCappedFile(path_, kLargestPlans, FileKinds::RegularOnly);
  if (auto *plans = std::get_if<std::string>(&read); plans != nullptr && takeFftPlans(*plans)) {
    taken_ = std::move(*plans);
  }
}

void KeptPlans::keep() const {
  if (path_.empty()) {
    return;
  }
  const std::string plans = estimatedFftPlans();
  if (plans.empty() || sortedLines(plans) == sortedLines(taken_)) {
    return;
  }
  const std::string folder = path_.substr(0, path_.rfind('/'));
  if (haveFolder(folder.substr(0, folder.rfind('/'))) && haveFolder(folder)) {
    replaceFile(path_, plans);
  }
}

} // namespace bs
