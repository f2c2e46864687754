#include "base/file_output.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace bs {

namespace {

// Names tried for a temporary before giving up: each is taken only if nobody holds it.
constexpr int kTemporaryAttempts = 100;
// Room kept in a file name for the temporary's marks, within the usual 255 bytes.
constexpr std::size_t kLongestTemporaryStem = 200;

// Which of the standard descriptors were closed when the program started.
std::array<bool, 3> closedAtStart{};

// Eight letters nobody can foresee.
std::string randomLetters() {
  std::array<unsigned char, 8> bytes{};
  if (getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) != static_cast<ssize_t>(bytes.size())) {
    // Rare: the exclusive create still keeps the name safe, only less hard to guess.
    auto seed = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ (::getpid() << 16));
    for (unsigned char &byte : bytes) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      byte = static_cast<unsigned char>(seed >> 56);
    }
  }
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string letters;
  for (const unsigned char byte : bytes) {
    letters += kLetters[byte % kLetters.size()];
  }
  return letters;
}

// The folder part of `path`, with its separator ("" for the working folder), and the name.
std::pair<std::string, std::string> splitPath(const std::string &path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    return {std::string(), path};
  }
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// A new temporary beside the file `name` in `folder`, hidden, made exclusively.
NewFile createTemporaryBeside(const std::string &folder, const std::string &name,
                              std::string &temporary) {
  NewFile made;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    temporary =
        folder + "." + name.substr(0, kLongestTemporaryStem) + "." + randomLetters() + ".tmp";
    made = createExclusive(temporary);
    if (made.error != EEXIST) {
      return made;
    }
  }
  return made;
}

// Flushes what was renamed in `folder` to the disk, so the new name survives a power cut.
// Some file systems refuse it on folders; the file itself is safe by then.
void syncFolder(const std::string &folder) {
  const FileDescriptor fd(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) {
    ::fsync(fd.get());
  }
}

// Writes, flushes to the disk and closes: 0 or the first error number.
int writeAndClose(FileDescriptor fd, std::string_view data) {
  int error = writeAll(fd.get(), data);
  if (error == 0 && ::fsync(fd.get()) != 0) {
    error = errno;
  }
  // A file system may report a failed write only at close.
  if (::close(fd.release()) != 0 && error == 0 && errno != EINTR) {
    error = errno;
  }
  return error;
}

} // namespace

std::string systemReason(int error) {
  if (const char *text = strerrordesc_np(error)) {
    return text;
  }
  return "error " + std::to_string(error);
}

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int FileDescriptor::release() { return std::exchange(fd_, -1); }

void FileDescriptor::reset() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

NewFile createExclusive(const std::string &path) {
  NewFile made;
  made.fd = FileDescriptor(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  made.error = made.fd ? 0 : errno;
  return made;
}

void removeIfStill(const std::string &path, int fd) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
      opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
    ::unlink(path.c_str());
  }
}

int writeAll(int fd, std::span<const std::byte> data) {
  while (!data.empty()) {
    const ssize_t done = ::write(fd, data.data(), data.size());
    if (done < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (done == 0) {
      return EIO;
    }
    data = data.subspan(static_cast<std::size_t>(done));
  }
  return 0;
}

int writeAll(int fd, std::string_view data) {
  return writeAll(fd, std::as_bytes(std::span(data.data(), data.size())));
}

std::optional<std::string> replaceFile(const std::string &path, std::string_view data) {
  const auto [folder, name] = splitPath(path);
  if (name.empty() || name == "." || name == "..") {
    return systemReason(EISDIR);
  }
  std::string temporary;
  NewFile made = createTemporaryBeside(folder, name, temporary);
  if (made.error != 0) {
    return systemReason(made.error);
  }
  int error = writeAndClose(std::move(made.fd), data);
  // rename replaces whatever is at the name, a link included, without following it.
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::unlink(temporary.c_str());
    return systemReason(error);
  }
  syncFolder(folder);
  return std::nullopt;
}

std::string temporaryFolder() {
  const char *folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

NewFile createSpool() {
  const std::string folder = temporaryFolder();
  NewFile made;
  // An unnamed file in the folder, where the file system offers it.
  made.fd = FileDescriptor(::open(folder.c_str(), O_RDWR | O_TMPFILE | O_EXCL | O_CLOEXEC, 0600));
  if (made.fd) {
    return made;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    made.error = errno;
    return made;
  }
  const std::string stem = folder + (folder.ends_with('/') ? "" : "/") + ".bearingscope-spool.";
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::string name = stem + randomLetters();
    made.fd = FileDescriptor(
        ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    made.error = made.fd ? 0 : errno;
    if (made.fd) {
      ::unlink(name.c_str());
      return made;
    }
    if (made.error != EEXIST) {
      return made;
    }
  }
  return made;
}

void guardStandardStreams() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    closedAtStart[static_cast<std::size_t>(fd)] = true;
    // Open for reading only: input reads as empty, and every write to an output fails.
    const int filler = ::open("/dev/null", O_RDONLY);
    if (filler >= 0 && filler != fd) {
      ::dup2(filler, fd);
      ::close(filler);
    }
    // Gone again when the program becomes another one, which finds the stream closed too.
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

std::string streamReason(int fd, int error) {
  if (fd == 1 && closedAtStart[1]) {
    return "standard output is closed";
  }
  if (fd == 2 && closedAtStart[2]) {
    return "standard error is closed";
  }
  return systemReason(error);
}

} // namespace bs
