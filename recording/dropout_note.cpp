#include "recording/dropout_note.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace bs {

int DropoutNote::append(const std::string &name, const std::string &line) {
  if (fd_ < 0) {
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      return errno;
    }
  }
  const char *data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t done = ::write(fd_, data, left);
    if (done < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    data += done;
    left -= static_cast<std::size_t>(done);
  }
  return 0;
}

void DropoutNote::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

} // namespace bs
