#pragma once

#include <string>

namespace bs {

// The text file beside a wave file that lists where frames were lost. Its name follows from
// the clock, so anyone who can write into the folder can foresee it: it is made only where no
// file or link of that name exists, and the one descriptor is kept until the wave file
// closes, so a name swapped meanwhile never redirects a line.
class DropoutNote {
public:
  DropoutNote() = default;
  ~DropoutNote() { close(); }
  DropoutNote(const DropoutNote &) = delete;
  DropoutNote &operator=(const DropoutNote &) = delete;

  // Appends `line` to the note `name`, making it at the first line. Returns 0, or the
  // system's error number when the note cannot be made or written.
  int append(const std::string &name, const std::string &line);
  void close();
  bool isOpen() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

} // namespace bs
