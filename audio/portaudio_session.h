#pragma once

#include <string>

namespace bs {

// PortAudio is started with its first user and ended with the last one; every user is on
// the window thread (or the one thread of a command).
class PortAudioSession {
public:
  // False, with PortAudio's reason in `error` when given, when it cannot start.
  static bool open(std::string *error);
  static void close();

private:
  static inline int users_ = 0;
};

} // namespace bs
