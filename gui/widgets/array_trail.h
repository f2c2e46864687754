#pragma once

#include "analysis/array_geometry.h"
#include "analysis/array_run.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace bs {

// Groups are two or more transducers each, none shared: an array of eight has four at most.
inline constexpr std::size_t kMostGroups = kMostTransducers / 2;

// One group's direction as the array's displays keep it, in as few bytes as they need.
struct TrailDirection {
  // Compass degrees; none when the block held nothing that correlates.
  std::optional<float> azimuthDeg;
  float sdDeg = 0.0F;
  float power = 0.0F;
  bool detected = false;
  bool ambiguous = false;
};

// One run of the array as its displays keep it: when it came, each group's direction and the
// fix of the groups.
struct TrailRun {
  // When the run came, in seconds on the trail's clock, and its block's end in the stream.
  double clockS = 0.0;
  double timeS = 0.0;
  // Counts the runs the trail took, so that a display knows which it has drawn: a run that
  // takes the place of another in its slot has a number of its own.
  std::uint64_t serial = 0;
  std::optional<UtcTime> utc;
  std::uint8_t groups = 0;
  std::array<TrailDirection, kMostGroups> directions{};
  std::optional<PlanePoint> fix;
  // The fix's two-sigma ellipse: half axes in metres, compass direction of the major axis.
  float majorM = 0.0F;
  float minorM = 0.0F;
  float angleDeg = 0.0F;
  NoFix noFix = NoFix::None;
};

// Runs of a trail, oldest first, for a range-based for.
struct TrailRuns {
  std::deque<TrailRun>::const_iterator first;
  std::deque<TrailRun>::const_iterator last;

  auto begin() const { return first; }
  auto end() const { return last; }
  bool empty() const { return first == last; }
};

// The array's runs of the last minutes, for the displays that fade them with age.
//
// As the bearing history does, it keeps at most one run per slot of `slotSeconds` of the
// stream's own time (the one with a fix, then the most groups detected, then the highest
// power, then the earlier) and drops runs older than `keptSeconds` before the newest: with
// 15 minutes and 50 ms slots at most 18,000 runs of under 200 bytes, some 3 MB, however
// short the blocks.
class ArrayTrail {
public:
  static constexpr double kKeptSeconds = 15.0 * 60.0;
  static constexpr double kSlotSeconds = 0.05;

  explicit ArrayTrail(double keptSeconds = kKeptSeconds, double slotSeconds = kSlotSeconds);

  // Takes a run at `clockS` on the trail's clock; a clock earlier than the newest run's is
  // taken as the newest's, so the trail stays in time order. Groups past kMostGroups, which
  // no array has, are left out.
  void add(const ArrayRun &run, double clockS);
  // Drops the runs older than `keptSeconds` before `nowS`.
  void prune(double nowS);
  void clear();

  bool empty() const { return runs_.empty(); }
  std::size_t size() const { return runs_.size(); }
  // The serial of the newest run; 0 before the first.
  std::uint64_t newestSerial() const { return serial_; }
  // How many times the trail was cleared: a display of it starts afresh.
  std::uint64_t clearings() const { return clearings_; }
  double keptSeconds() const { return keptSeconds_; }
  const std::deque<TrailRun> &runs() const { return runs_; }
  // The runs from `fromS` on, oldest first.
  TrailRuns since(double fromS) const;

private:
  double keptSeconds_;
  double slotSeconds_;
  std::deque<TrailRun> runs_;
  std::uint64_t serial_ = 0;
  std::uint64_t clearings_ = 0;
};

// The run as the trail keeps it.
TrailRun trailRun(const ArrayRun &run, double clockS);

// Every one of `runs` on their stream's clock, none dropped for its age or its slot: the
// trail of a picture of a whole file.
ArrayTrail wholeTrail(const std::vector<ArrayRun> &runs);

// The azimuth a group on one line hears alike: `azimuthDeg` mirrored about the line, which
// faces `facingDeg`.
double mirroredAzimuth(double azimuthDeg, double facingDeg);

} // namespace bs
