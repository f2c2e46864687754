#pragma once

#include <cstddef>
#include <cstdio>

namespace bs {

// What the program says on standard error while it checks a command that it may yet hand to
// another program. That program checks the command again and says the same, so what is said
// before the hand-over is held in memory, where an exec drops it; it reaches standard error
// when the command ends in this program after all.
class HeldMessages {
public:
  // Holds when `hold`; otherwise stream() is standard error itself.
  explicit HeldMessages(bool hold);
  // Says what is still held.
  ~HeldMessages();
  HeldMessages(const HeldMessages &) = delete;
  HeldMessages &operator=(const HeldMessages &) = delete;

  // Where the messages go.
  std::FILE *stream() const { return stream_; }
  // Says what is held, before the command writes anything else; from then on stream() is
  // standard error.
  void say();

private:
  std::FILE *stream_ = stderr;
  char *text_ = nullptr;
  std::size_t size_ = 0;
};

} // namespace bs
