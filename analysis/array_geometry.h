#pragma once

#include "base/plane.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace bs {

// The array as an operator lays it out in a settings file: the transducers' places in channel
// order, and any groups placed far apart, each a list of channels counted from 1.
struct ArrayLayout {
  std::vector<PlanePoint> transducers;
  std::vector<std::vector<std::int32_t>> groups;

  bool operator==(const ArrayLayout &) const = default;
};

inline constexpr std::size_t kFewestTransducers = 2;
inline constexpr std::size_t kMostTransducers = 8;
// A place farther out than this is a typing slip, not an array: 1000 km.
inline constexpr double kFarthestPlace = 1e6;
// Transducers closer than this are taken for one place: no sound could tell them apart.
inline constexpr double kClosestTransducers = 1e-3;

// One group of transducers, small beside the distance to the source, which gives one
// direction of its own.
struct TransducerGroup {
  // Channels from 0, as the file holds them.
  std::vector<std::size_t> channels;
  // The mean of its transducers' places, from which its direction is drawn.
  PlanePoint centre;
  // All its transducers on one line: a sound from one side of the line arrives exactly as its
  // mirror image from the other, and only the front side is reported.
  bool onOneLine = false;
  // The azimuth the line faces: the first channel on the left, as for two transducers wired
  // left and right. Used only when onOneLine.
  double facingDeg = 0.0;
};

// An array that can work: 2 to kMostTransducers transducers at distinct places, and its
// groups, each of two or more transducers and none sharing one. Without groups the whole
// array is one group.
struct ArrayGeometry {
  std::vector<PlanePoint> transducers;
  std::vector<TransducerGroup> groups;
  // Whether the layout gave groups, whose directions are crossed into positions.
  bool grouped = false;

  std::size_t channelCount() const { return transducers.size(); }
};

// The geometry of a layout, or why it cannot work, in plain words.
std::variant<ArrayGeometry, std::string> makeArrayGeometry(const ArrayLayout &layout);

// The mean of the transducers' places.
PlanePoint arrayCentre(const ArrayGeometry &geometry);
// How far from its centre a simulated source is heard by the array: well beyond its groups,
// yet near enough for their bearings to cross at a wide angle.
double simulatedRangeM(const ArrayGeometry &geometry);
// A simulated source's path for the array: round its centre at simulatedRangeM, starting at
// `azimuthDeg` and once round in `periodSeconds` (0 holds it there).
SourcePath simulatedSourcePath(const ArrayGeometry &geometry, double azimuthDeg,
                               double periodSeconds);

// Why a sound of `channels` channels cannot feed the array, or nothing when it can.
std::optional<std::string> channelShortage(const ArrayGeometry &geometry, std::int64_t channels);

} // namespace bs
