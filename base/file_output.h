#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bs {

// Every file the program writes is made here, by one rule: a name is only ever taken by
// creating it exclusively, so a link or a file planted at it by another user of a shared
// folder is never written through, and every failure is told in plain words.

// The system's reason for an error number, in English whatever the locale:
// "No space left on device".
std::string systemReason(int error);

// A descriptor that is closed when it goes.
class FileDescriptor {
public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(FileDescriptor &&other) noexcept : fd_(other.release()) {}
  FileDescriptor &operator=(FileDescriptor &&other) noexcept;
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Hands the descriptor over; this one then holds none.
  int release();
  void reset();

private:
  int fd_ = -1;
};

// A file just made for writing, or the error number when it could not be.
struct NewFile {
  FileDescriptor fd;
  int error = 0;
};

// Makes the file `path` for writing, only where nothing of that name exists, a link
// included (O_EXCL | O_NOFOLLOW), with mode 0666 less the umask. EEXIST in `error` when the
// name is taken.
NewFile createExclusive(const std::string &path);

// Removes `path` when it is still the file open on `fd`: a name that someone else has taken
// since, by renaming or replacing the file, is left alone.
void removeIfStill(const std::string &path, int fd);

// Writes all of `data` to `fd`, going on after short writes and signals. 0, or the error
// number of the write that failed.
int writeAll(int fd, std::span<const std::byte> data);
int writeAll(int fd, std::string_view data);

// Puts `data` in place as the whole of the file `path`. It is written to a temporary beside
// `path` with a name nobody can foresee, made exclusively, flushed to the disk and renamed
// over `path`: a link at `path` is replaced, never written through, and readers see the old
// file or the new one, never a part. When anything fails the previous file stays as it was
// and the temporary is removed. Nothing, or the reason in plain words.
std::optional<std::string> replaceFile(const std::string &path, std::string_view data);

// The folder temporary files go to: $TMPDIR when it is set, /tmp otherwise.
std::string temporaryFolder();

// A temporary file to keep data in for a while, such as one job's rows: made exclusively in
// temporaryFolder() and unlinked at once, so no other process can open it and it goes when
// it is closed, however the program ends. Read and write; `error` is set when it cannot be
// made (systemReason tells why).
NewFile createSpool();

// Makes sure the standard streams' descriptors 0, 1 and 2 are open, before anything else
// opens a file: a closed one would be taken by the next file opened, and rows meant for
// standard output would land in a recording. A closed output is filled with a descriptor
// that refuses every write, so writing to it fails as it should; streamReason then says so.
// The filler is closed when the program execs another, so that one says the same.
void guardStandardStreams();

// Why a write to the descriptor `fd` failed with `error`: "standard output is closed" when
// the program started with it closed, systemReason(error) otherwise.
std::string streamReason(int fd, int error);

} // namespace bs
