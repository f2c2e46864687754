#pragma once

#include <vector>

namespace bs {

// A place on a local plane, in metres. Directions on it are compass azimuths: 0 degrees
// along +y, 90 along +x, clockwise.
struct PlanePoint {
  double x = 0.0;
  double y = 0.0;

  bool operator==(const PlanePoint &) const = default;
};

// The unit vector of a compass azimuth in degrees, and the azimuth of a vector, from 0 to 360.
PlanePoint compassVector(double azimuthDeg);
double compassAzimuth(PlanePoint direction);
// An angle in degrees brought into [0, 360).
double wrapDegrees(double degrees);
double planeDistance(PlanePoint a, PlanePoint b);

// A simulated source's way over the plane: from the first place through the others along
// straight lines at speedMps. A path whose last place is its first goes round and round;
// any other goes to its end and back again, over and over. One place, or a speed of 0, holds
// the source at the first place.
struct SourcePath {
  std::vector<PlanePoint> places;
  double speedMps = 0.0;

  bool operator==(const SourcePath &) const = default;
};

// Where the source is `seconds` after it started at the path's first place; the origin for a
// path without places.
PlanePoint placeOnPath(const SourcePath &path, double seconds);

// A path ready for many look-ups, as placeOnPath gives them, each at a cost that grows only
// with the logarithm of its places: a simulated source asks for its place many times a
// second along a circle of hundreds of pieces.
class PathLookup {
public:
  explicit PathLookup(SourcePath path = {});
  const SourcePath &path() const { return path_; }
  PlanePoint placeAt(double seconds) const;

private:
  SourcePath path_;
  // The distance along the path from its first place to each place.
  std::vector<double> along_;
};

// A path round `centre` at `rangeM`, starting at `azimuthDeg` and moving clockwise, once
// round in `periodSeconds` (0 holds it at the start).
SourcePath circlingPath(PlanePoint centre, double rangeM, double azimuthDeg, double periodSeconds);

} // namespace bs
