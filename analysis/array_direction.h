#pragma once

#include "analysis/array_geometry.h"
#include "dsp/pair_correlations.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace bs {

// What a run of the array reads besides the sound.
struct ArrayInputs {
  // Thousandths of the mean coefficient a direction must exceed to be a detection.
  std::int16_t threshold = 0;
  double speedOfSound = 0.0; // m/s, above 0
  std::int32_t rate = 0;     // samples per second, above 0
};

// The direction of one group over one block.
struct GroupDirection {
  // The compass azimuth the sound comes from, 0 to 360: none when the block held no sound
  // that correlates at all.
  std::optional<double> azimuthDeg;
  // Its standard deviation, at most kWidestAzimuthSd.
  std::optional<double> azimuthSdDeg;
  // The steered response: the mean of the group's pairs' coefficients at the delays the
  // azimuth gives, in thousandths, 1000 for the same sound on every transducer.
  double power = 0.0;
  bool detected = false;
  // The group lies on one line: the azimuth is the one in front of it, and its mirror image
  // about the line would give the same sound.
  bool ambiguous = false;
};

inline constexpr double kWidestAzimuthSd = 180.0;

// How the direction is found between the cells of the steered response's grid.
enum class DirectionMethod {
  // The steered response itself, with each pair's correlation interpolated between lags.
  SteeredResponse,
  // Least squares over each pair's delay, refined at the peak nearest the delay the best
  // cell gives.
  SteeredPairDelays,
  // Least squares over each pair's own highest peak, without the steered response.
  PairDelays,
};

// The direction of each group of an array from blocks of its channels, far field: a plane
// wave crossing each group. Every pair of a group is correlated with the phase transform;
// the steered response power, the sum of the pairs' coefficients at the delays an azimuth
// gives, is searched on a grid fine enough that no pair's delay moves by more than half a
// sample from one cell to the next, and refined around its best cell. A group on one line
// is searched in front of it only.
class ArrayDirection {
public:
  ArrayDirection(PairCorrelations &dsp, ArrayGeometry geometry);

  // The direction of each group from a block of each of the array's channels, in channel
  // order, all of one length.
  const std::vector<GroupDirection> &run(std::span<const std::span<const std::int16_t>> channels,
                                         const ArrayInputs &inputs);
  const std::vector<GroupDirection> &lastRun() const { return directions_; }

  // The group's steered response round the circle over the last run, for a picture of it:
  // element i is the highest response between azimuths i and i + 1 times 360 / size(), read
  // straight between whole lags on the search's grid, in the thousandths of
  // GroupDirection::power (none below 0). All 0 before the first run.
  void steeredResponse(std::size_t group, std::span<double> power) const;

  const ArrayGeometry &geometry() const { return geometry_; }
  void setMethod(DirectionMethod method) { method_ = method; }

private:
  struct Pair {
    ChannelPair channels;
    // The first transducer's place less the second's: the delay of the second behind the
    // first is its projection on the direction of the sound, over the speed of sound.
    PlanePoint baseline;
    // The coefficients on the lag axis.
    std::vector<double> lagPlot;
    // The peak refined in this run, by its whole delay: the search and the spread read the
    // same peak, and it is refined once.
    std::optional<std::int32_t> refinedLag;
    double refinedOffset = 0.0;
    double refinedSd = 0.0;
  };
  // A pair's delay in samples and its standard deviation.
  struct PairDelay {
    double delay = 0.0;
    double sd = 0.0;
  };
  // A group's grid round the circle (or along the front of its line) for one rate and speed
  // of sound. Each pair's delay at each cell, split into whole samples and the share of the
  // next, is worked out once, when there are not too many of them, and read through a window
  // of each block's lags from the lowest whole delay to one past the highest.
  struct Grid {
    double samplesPerMetre = 0.0;
    int cells = 0;
    double firstDeg = 0.0;
    double stepDeg = 0.0;
    // Pair by pair, cell by cell, the whole delays from the lowest; empty when the grid is
    // too large to keep.
    std::vector<std::int32_t> whole;
    std::vector<double> fraction;
    std::int32_t lowest = 0;
    std::size_t windowWidth = 0;
  };
  struct Group {
    std::vector<std::size_t> pairs;
    // The longest baseline, in metres.
    double widest = 0.0;
    Grid grid;
  };

  GroupDirection direct(std::size_t group, const ArrayInputs &inputs);
  const Grid &gridFor(std::size_t group, double samplesPerMetre);
  // The grid's steered response, straight between whole lags, into steered_.
  void steerGrid(const Group &group, double samplesPerMetre);
  // The group's pairs' delays, and their change with the azimuth in samples per radian.
  void delaysAt(const Group &group, double azimuthDeg, double samplesPerMetre,
                std::vector<double> &delays) const;
  void slopesAt(const Group &group, double azimuthDeg, double samplesPerMetre,
                std::vector<double> &slopes) const;
  double steeredBandLimited(const Group &group, double azimuthDeg, double samplesPerMetre);
  // The pair's peak among the whole delays around `expected`, refined between samples with
  // its standard deviation, as the correlator refines a pair's.
  PairDelay pairDelayNear(Pair &pair, double expected, std::int32_t reach);

  PairCorrelations &dsp_;
  ArrayGeometry geometry_;
  std::vector<Pair> pairs_;
  std::vector<Group> groups_;
  std::vector<GroupDirection> directions_;
  DirectionMethod method_ = DirectionMethod::SteeredPairDelays;
  // What the last run read, for its steered response.
  std::int32_t lastRate_ = 0;
  double lastSpeedOfSound_ = 0.0;
  // Room for a group's work, kept from run to run.
  std::vector<double> steered_;
  std::vector<double> windows_;
  std::vector<double> delays_;
  std::vector<double> slopes_;
  std::vector<PairDelay> pairDelays_;
};

} // namespace bs
