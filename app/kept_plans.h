#pragma once

#include <string>

namespace bs {

// The transforms' plans that a run of --analyze estimated, kept between runs in the user's
// cache ($XDG_CACHE_HOME/bearingscope, or ~/.cache/bearingscope), a file for each FFTW version
// and kind of processor: the next run takes them back and makes the same plans at once, the
// same results to the last bit. A cache that cannot be read or written costs only the
// planning: nothing is said and nothing else changes.
class KeptPlans {
public:
  // Takes back the plans kept for this machine, if any.
  KeptPlans();
  // Keeps the plans made since, when any were searched for.
  void keep() const;

private:
  std::string path_;
};

} // namespace bs
