#pragma once

#include <string>
#include <string_view>

namespace bs {

// `text` with its ASCII letters in lower case and every other byte as it is, in any locale:
// names, suffixes and words of settings are matched without regard to case, and a name's
// other bytes (UTF-8 or not) are never changed.
std::string lowerCase(std::string_view text);

} // namespace bs
