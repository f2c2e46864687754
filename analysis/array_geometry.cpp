#include "analysis/array_geometry.h"

#include <algorithm>
#include <cmath>

namespace bs {

namespace {

// A group lies on one line when none of its transducers is farther from the line through its
// two farthest apart than this share of their distance.
constexpr double kLineTolerance = 1e-3;
// A simulated source is at least this far from the array's centre.
constexpr double kShortestSimulatedRangeM = 50.0;

std::string count(std::size_t n, const std::string &what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::optional<std::string> placesFault(const std::vector<PlanePoint> &places) {
  if (places.size() < kFewestTransducers || places.size() > kMostTransducers) {
    return "it gives " + count(places.size(), "transducer") + "; an array takes " +
           std::to_string(kFewestTransducers) + " to " + std::to_string(kMostTransducers);
  }
  for (std::size_t i = 0; i < places.size(); ++i) {
    for (std::size_t j = i + 1; j < places.size(); ++j) {
      if (!(planeDistance(places[i], places[j]) >= kClosestTransducers)) {
        return "transducers " + std::to_string(i + 1) + " and " + std::to_string(j + 1) +
               " are less than 1 mm apart, at one place for any sound";
      }
    }
  }
  return std::nullopt;
}

TransducerGroup groupOf(const std::vector<PlanePoint> &places, std::vector<std::size_t> channels) {
  TransducerGroup group;
  group.channels = std::move(channels);
  for (const std::size_t c : group.channels) {
    group.centre.x += places[c].x / static_cast<double>(group.channels.size());
    group.centre.y += places[c].y / static_cast<double>(group.channels.size());
  }
  // The line through the two transducers farthest apart; every other one near it or not.
  PlanePoint a, b;
  double span = -1.0;
  for (const std::size_t i : group.channels) {
    for (const std::size_t j : group.channels) {
      if (planeDistance(places[i], places[j]) > span) {
        span = planeDistance(places[i], places[j]);
        a = places[i];
        b = places[j];
      }
    }
  }
  PlanePoint along{(b.x - a.x) / span, (b.y - a.y) / span};
  group.onOneLine = std::all_of(group.channels.begin(), group.channels.end(), [&](std::size_t c) {
    const double across = (places[c].x - a.x) * along.y - (places[c].y - a.y) * along.x;
    return std::fabs(across) <= kLineTolerance * span;
  });
  // The line runs from the first channel toward the second; it faces to its left.
  const PlanePoint first = places[group.channels[0]], second = places[group.channels[1]];
  if ((second.x - first.x) * along.x + (second.y - first.y) * along.y < 0.0) {
    along = {-along.x, -along.y};
  }
  group.facingDeg = compassAzimuth({-along.y, along.x});
  return group;
}

// The groups' channels from 0, or why they cannot work.
std::variant<std::vector<std::vector<std::size_t>>, std::string>
groupChannels(const ArrayLayout &layout) {
  const std::size_t transducers = layout.transducers.size();
  if (layout.groups.size() == 1) {
    return std::string("it gives one group; groups are two or more places far apart, and "
                       "without any the whole array is one");
  }
  std::vector<std::size_t> groupOfChannel(transducers, 0);
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t g = 0; g < layout.groups.size(); ++g) {
    const std::string name = "group " + std::to_string(g + 1);
    std::vector<std::size_t> channels;
    for (const std::int32_t channel : layout.groups[g]) {
      if (channel < 1 || static_cast<std::size_t>(channel) > transducers) {
        return name + " names channel " + std::to_string(channel) + ", and the array has " +
               count(transducers, "transducer");
      }
      const auto c = static_cast<std::size_t>(channel - 1);
      if (groupOfChannel[c] == g + 1) {
        return name + " names channel " + std::to_string(channel) + " twice";
      }
      if (groupOfChannel[c] != 0) {
        return "groups " + std::to_string(groupOfChannel[c]) + " and " + std::to_string(g + 1) +
               " both hold channel " + std::to_string(channel);
      }
      groupOfChannel[c] = g + 1;
      channels.push_back(c);
    }
    if (channels.size() < 2) {
      return name + " holds " + count(channels.size(), "transducer") +
             "; a group needs two or more to give a direction";
    }
    groups.push_back(std::move(channels));
  }
  for (std::size_t c = 0; c < transducers && !groups.empty(); ++c) {
    if (groupOfChannel[c] == 0) {
      return "transducer " + std::to_string(c + 1) +
             " is in no group; with groups, each transducer belongs to one";
    }
  }
  return groups;
}

} // namespace

std::variant<ArrayGeometry, std::string> makeArrayGeometry(const ArrayLayout &layout) {
  if (auto fault = placesFault(layout.transducers)) {
    return *fault;
  }
  auto channels = groupChannels(layout);
  if (auto *fault = std::get_if<std::string>(&channels)) {
    return *fault;
  }
  auto &groups = std::get<std::vector<std::vector<std::size_t>>>(channels);
  ArrayGeometry geometry;
  geometry.transducers = layout.transducers;
  geometry.grouped = !groups.empty();
  if (groups.empty()) {
    std::vector<std::size_t> all(layout.transducers.size());
    for (std::size_t c = 0; c < all.size(); ++c) {
      all[c] = c;
    }
    groups.push_back(std::move(all));
  }
  for (auto &group : groups) {
    geometry.groups.push_back(groupOf(layout.transducers, std::move(group)));
  }
  return geometry;
}

std::optional<std::string> channelShortage(const ArrayGeometry &geometry, std::int64_t channels) {
  if (channels >= static_cast<std::int64_t>(geometry.channelCount())) {
    return std::nullopt;
  }
  return "the array has " + count(geometry.channelCount(), "transducer") + " and the sound " +
         (channels == 1 ? std::string("only 1 channel")
                        : "only " + std::to_string(channels) + " channels");
}

PlanePoint arrayCentre(const ArrayGeometry &geometry) {
  PlanePoint centre;
  for (const PlanePoint &place : geometry.transducers) {
    centre.x += place.x / static_cast<double>(geometry.transducers.size());
    centre.y += place.y / static_cast<double>(geometry.transducers.size());
  }
  return centre;
}

double simulatedRangeM(const ArrayGeometry &geometry) {
  double span = 0.0;
  for (const PlanePoint &a : geometry.transducers) {
    for (const PlanePoint &b : geometry.transducers) {
      span = std::max(span, planeDistance(a, b));
    }
  }
  return std::max(kShortestSimulatedRangeM, 3.0 * span);
}

SourcePath simulatedSourcePath(const ArrayGeometry &geometry, double azimuthDeg,
                               double periodSeconds) {
  return circlingPath(arrayCentre(geometry), simulatedRangeM(geometry), azimuthDeg, periodSeconds);
}

} // namespace bs
