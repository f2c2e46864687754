#include "app/held_messages.h"

#include <cstdlib>

namespace bs {

HeldMessages::HeldMessages(bool hold) {
  if (hold) {
    // Without the memory for it, the messages are said at once (and again by the other
    // program).
    std::FILE *memory = open_memstream(&text_, &size_);
    stream_ = memory != nullptr ? memory : stderr;
  }
}

HeldMessages::~HeldMessages() { say(); }

void HeldMessages::say() {
  if (stream_ == stderr) {
    return;
  }
  std::fclose(stream_);
  stream_ = stderr;
  std::fwrite(text_, 1, size_, stderr);
  std::free(text_);
  text_ = nullptr;
}

} // namespace bs
