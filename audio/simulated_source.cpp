#include "audio/simulated_source.h"

#include "analysis/bearing.h"
#include "audio/simulated_array.h"
#include "base/count_text.h"
#include "base/rounding.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace bs {

namespace {

constexpr double kSourceRms = 3000.0;
constexpr double kBackgroundRms = 300.0;
constexpr std::size_t kHistory = 1 << 16; // samples of the source kept for the delays
constexpr double kLongestHalfDelay = kHistory / 2 - 8;
constexpr double kChunkSeconds = 0.01;
// The source's bearings read as the window shows them with Reflect ticked.
constexpr bool kReflect = true;

// Sleeps until `frames` frames at `rate` are due, `speed` times real time after `start`.
void waitForFrames(std::chrono::steady_clock::time_point start, std::uint64_t frames,
                   std::int32_t rate, double speed) {
  const double madeSeconds = static_cast<double>(frames) / rate;
  const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(madeSeconds / speed));
  std::this_thread::sleep_until(due);
}

std::size_t chunkFrames(std::int32_t rate) {
  return static_cast<std::size_t>(std::max(1.0, kChunkSeconds * rate));
}

} // namespace

SimulatedSource::SimulatedSource() = default;

SimulatedSource::~SimulatedSource() { stop(); }

void SimulatedSource::setGeometry(double separationMetres, double speedOfSound) {
  separation_.store(separationMetres);
  speedOfSound_.store(speedOfSound);
}

void SimulatedSource::setArray(std::vector<PlanePoint> transducers, double speedOfSound) {
  setChannels(static_cast<std::int16_t>(transducers.empty() ? 2 : transducers.size()));
  places_ = std::move(transducers);
  arraySpeedOfSound_ = speedOfSound;
  if (arrayRunning() && places_.size() == runningPlaces_) {
    const std::lock_guard lock(arrayMutex_);
    arrayChanges_.places = places_;
    arrayChanges_.speedOfSound = speedOfSound;
  }
}

void SimulatedSource::setPath(SourcePath path) {
  path_ = std::move(path);
  if (arrayRunning()) {
    const std::lock_guard lock(arrayMutex_);
    arrayChanges_.path = path_;
  }
}

PlanePoint SimulatedSource::sourcePlace() const {
  const std::lock_guard lock(arrayMutex_);
  return sourcePlace_;
}

bool SimulatedSource::openSource(FrameQueue &queue, std::string &error) {
  const std::size_t channels = queue.channels();
  const std::size_t scene = places_.empty() ? 2 : places_.size();
  if (channels != scene) {
    const auto asked = std::to_string(channels);
    error = places_.empty()
                ? name() + " has 2 channels without an array; the array needs " + asked
                : "the simulated array has " +
                      countText(static_cast<std::int64_t>(scene), "transducer", "transducers") +
                      "; capture asked for " + asked + " channels";
    return false;
  }
  stopping_.store(false);
  framesMade_.store(0);
  runningPlaces_ = places_.size();
  const std::int32_t rate = sampleRate();
  if (places_.empty()) {
    thread_ = std::thread([this, &queue, rate] { run(queue, rate); });
    return true;
  }
  // Made here, so that its history is in place before the thread starts.
  auto sound = std::make_unique<SimulatedArraySound>(rate, places_, arraySpeedOfSound_, path_);
  {
    const std::lock_guard lock(arrayMutex_);
    arrayChanges_ = {};
    sourcePlace_ = sound->sourcePlace();
  }
  thread_ = std::thread([this, &queue, rate, sound = std::move(sound)]() mutable {
    runArray(queue, rate, std::move(sound));
  });
  return true;
}

void SimulatedSource::closeSource() {
  stopping_.store(true);
  if (thread_.joinable()) {
    thread_.join();
  }
  runningPlaces_ = 0;
}

void SimulatedSource::run(FrameQueue &queue, std::int32_t rate) {
  std::mt19937 generator(20261215);
  std::normal_distribution<double> source(0.0, kSourceRms);
  std::normal_distribution<double> background(0.0, kBackgroundRms);
  std::vector<double> history(kHistory, 0.0);
  const std::size_t frames = chunkFrames(rate);
  std::vector<std::int16_t> chunk(frames * 2);
  std::uint64_t written = 0;
  const auto startTime = std::chrono::steady_clock::now();

  // Reads the source `delay` samples back from `now`, between samples by straight lines.
  const auto delayed = [&history](std::uint64_t now, double delay) {
    const double at = static_cast<double>(now) - delay;
    const double whole = std::floor(at);
    const double fraction = at - whole;
    const auto i = static_cast<std::uint64_t>(whole);
    return history[i % kHistory] * (1.0 - fraction) + history[(i + 1) % kHistory] * fraction;
  };

  while (!stopping_.load()) {
    const double seconds = static_cast<double>(written) / rate;
    double bearing = bearingDegrees_.load();
    if (const double period = sweepSeconds_.load(); period > 0) {
      bearing = kSweepDegrees * std::sin(2.0 * std::numbers::pi * seconds / period);
    }
    const double lag = std::clamp(
        delayOfBearing(bearing, speedOfSound_.load(), separation_.load(), kReflect) * rate,
        -kLongestHalfDelay, kLongestHalfDelay);
    // Both channels read behind the newest source sample by at least a sample; the offset
    // follows the geometry, not the bearing, so a sweep moves the channels smoothly.
    const double base =
        std::min(separation_.load() / speedOfSound_.load() * rate / 2, kLongestHalfDelay) + 2;
    for (std::size_t f = 0; f < frames; ++f) {
      const std::uint64_t now = written + f + kHistory;
      history[now % kHistory] = source(generator);
      chunk[2 * f] = roundToInt16(delayed(now, base - lag / 2) + background(generator));
      chunk[2 * f + 1] = roundToInt16(delayed(now, base + lag / 2) + background(generator));
    }
    queue.push(chunk);
    written += frames;
    framesMade_.store(written);
    waitForFrames(startTime, written, rate, speed_.load());
  }
}

void SimulatedSource::runArray(FrameQueue &queue, std::int32_t rate,
                               std::unique_ptr<SimulatedArraySound> sound) {
  std::vector<std::int16_t> chunk(chunkFrames(rate) * sound->channels());
  std::uint64_t written = 0;
  const auto startTime = std::chrono::steady_clock::now();
  while (!stopping_.load()) {
    ArrayChanges changes;
    {
      const std::lock_guard lock(arrayMutex_);
      std::swap(changes, arrayChanges_);
    }
    if (changes.places) {
      sound->setArray(std::move(*changes.places), changes.speedOfSound);
    }
    if (changes.path) {
      sound->setPath(std::move(*changes.path));
    }
    sound->make(chunk);
    queue.push(chunk);
    {
      const std::lock_guard lock(arrayMutex_);
      sourcePlace_ = sound->sourcePlace();
    }
    written += chunk.size() / sound->channels();
    framesMade_.store(written);
    waitForFrames(startTime, written, rate, speed_.load());
  }
}

} // namespace bs
