#include "audio/sound_file_kind.h"

#include "audio/regular_file.h"
#include "base/letter_case.h"

#include <sndfile.h>
#include <unistd.h>

#include <set>

namespace bs {

namespace {

void addExtensions(int countCommand, int infoCommand, std::set<std::string> &extensions) {
  int count = 0;
  sf_command(nullptr, countCommand, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    info.format = i;
    if (sf_command(nullptr, infoCommand, &info, sizeof info) == 0 && info.extension != nullptr) {
      extensions.insert(lowerCase(info.extension));
    }
  }
}

// The extensions of every format libsndfile reads, and the other spellings in common use.
const std::set<std::string> &soundExtensions() {
  static const std::set<std::string> extensions = [] {
    std::set<std::string> found = {"aif", "aifc", "ogg", "opus", "snd"};
    addExtensions(SFC_GET_FORMAT_MAJOR_COUNT, SFC_GET_FORMAT_MAJOR, found);
    addExtensions(SFC_GET_SIMPLE_FORMAT_COUNT, SFC_GET_SIMPLE_FORMAT, found);
    return found;
  }();
  return extensions;
}

bool hasSoundExtension(const std::string &path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return false;
  }
  return soundExtensions().contains(lowerCase(path.substr(dot + 1)));
}

bool formatRecognised(const std::string &path) {
  std::string problem;
  const int fd = openRegularFile(path, problem);
  if (fd < 0) {
    return false;
  }
  SF_INFO info{};
  SNDFILE *file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
  const bool recognised = file != nullptr || sf_error(nullptr) != SF_ERR_UNRECOGNISED_FORMAT;
  if (file != nullptr) {
    sf_close(file);
  }
  ::close(fd);
  return recognised;
}

} // namespace

bool looksLikeSoundFile(const std::string &path) {
  return hasSoundExtension(path) || formatRecognised(path);
}

} // namespace bs
