#include "app/kept_plans.h"

#include "base/capped_read.h"
#include "base/file_output.h"
#include "dsp/real_fft.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <variant>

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

} // namespace

KeptPlans::KeptPlans() {
  const std::string cache = cacheFolder();
  if (cache.empty()) {
    return;
  }
  path_ = cache + "/bearingscope/fft-plans-" + fftPlansKey();
  auto read = readCappedFile(path_, kLargestPlans, FileKinds::RegularOnly);
  if (const auto *plans = std::get_if<std::string>(&read)) {
    takeFftPlans(*plans);
  }
}

void KeptPlans::keep() const {
  if (path_.empty()) {
    return;
  }
  // Plans made from those taken back are not new, whatever order FFTW would write them in.
  const std::string plans = newEstimatedFftPlans();
  if (plans.empty()) {
    return;
  }
  const std::string folder = path_.substr(0, path_.rfind('/'));
  if (haveFolder(folder.substr(0, folder.rfind('/'))) && haveFolder(folder)) {
    replaceFile(path_, plans);
  }
}

} // namespace bs
