#include "base/plane.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace bs {

namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;
// A circle is walked as this many straight pieces: at 100 m the path strays 2 cm from it.
constexpr int kCirclePieces = 720;

} // namespace

PlanePoint compassVector(double azimuthDeg) {
  return {std::sin(azimuthDeg / kDegrees), std::cos(azimuthDeg / kDegrees)};
}

double wrapDegrees(double degrees) {
  const double wrapped = std::fmod(degrees, 360.0);
  const double positive = wrapped < 0.0 ? wrapped + 360.0 : wrapped;
  // A tiny negative angle comes back as 360 itself.
  return positive >= 360.0 ? 0.0 : positive;
}

double compassAzimuth(PlanePoint direction) {
  return wrapDegrees(std::atan2(direction.x, direction.y) * kDegrees);
}

double planeDistance(PlanePoint a, PlanePoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

PlanePoint placeOnPath(const SourcePath &path, double seconds) {
  return PathLookup(path).placeAt(seconds);
}

PathLookup::PathLookup(SourcePath path) : path_(std::move(path)) {
  along_.reserve(path_.places.size());
  double along = 0.0;
  for (std::size_t i = 0; i < path_.places.size(); ++i) {
    along += i == 0 ? 0.0 : planeDistance(path_.places[i - 1], path_.places[i]);
    along_.push_back(along);
  }
}

PlanePoint PathLookup::placeAt(double seconds) const {
  const std::vector<PlanePoint> &places = path_.places;
  if (places.empty()) {
    return {};
  }
  const double length = along_.back();
  if (!(length > 0.0) || !(path_.speedMps > 0.0) || !(seconds > 0.0)) {
    return places.front();
  }
  const bool round = places.back() == places.front();
  // How far along the path, out and back for a path with two ends.
  double along = std::fmod(seconds * path_.speedMps, round ? length : 2.0 * length);
  if (along > length) {
    along = 2.0 * length - along;
  }
  // The first piece that reaches `along` and has a length.
  auto end = std::lower_bound(along_.begin() + 1, along_.end(), along);
  while (end != along_.end() && *end == *(end - 1)) {
    ++end;
  }
  if (end == along_.end()) {
    return places.back();
  }
  const auto i = static_cast<std::size_t>(end - along_.begin());
  const double t = (along - along_[i - 1]) / (along_[i] - along_[i - 1]);
  return {places[i - 1].x + t * (places[i].x - places[i - 1].x),
          places[i - 1].y + t * (places[i].y - places[i - 1].y)};
}

SourcePath circlingPath(PlanePoint centre, double rangeM, double azimuthDeg, double periodSeconds) {
  const auto at = [&](double deg) {
    const PlanePoint u = compassVector(deg);
    return PlanePoint{centre.x + rangeM * u.x, centre.y + rangeM * u.y};
  };
  if (!(periodSeconds > 0.0)) {
    return {{at(azimuthDeg)}, 0.0};
  }
  SourcePath path;
  path.places.reserve(kCirclePieces + 1);
  for (int i = 0; i < kCirclePieces; ++i) {
    path.places.push_back(at(azimuthDeg + 360.0 * i / kCirclePieces));
  }
  path.places.push_back(path.places.front());
  // The length of the pieces, which is a little short of the circle's.
  path.speedMps = kCirclePieces * planeDistance(path.places[0], path.places[1]) / periodSeconds;
  return path;
}

} // namespace bs
