#pragma once

#include <string>

namespace bs {

// Opens `path` for reading only when it is a regular file (a link to one counts). A named
// pipe, a device or a socket is refused without waiting on it: opening one for reading can
// block until a writer comes, which would freeze the window or hang a command. Returns the
// descriptor (close-on-exec, blocking reads), or -1 with `problem` in plain words.
int openRegularFile(const std::string &path, std::string &problem);

} // namespace bs
