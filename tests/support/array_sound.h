#pragma once

#include "base/plane.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bs::test {

// One block of each transducer's sound from a distant source of white noise at `azimuthDeg`:
// each heard at its own delay, exactly between samples (a phase shift of a longer, circular
// sound), with noise of its own `snrDb` below the source's.
std::vector<std::vector<std::int16_t>> planeWaveBlock(const std::vector<PlanePoint> &places,
                                                      double azimuthDeg, double snrDb,
                                                      std::uint32_t seed, std::int32_t rate,
                                                      double speedOfSound, std::size_t length);

} // namespace bs::test
