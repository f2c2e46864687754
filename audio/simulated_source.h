#pragma once

#include "audio/queued_capture_device.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace bs {

class SimulatedArraySound;

// A scene without a sound board. Without an array, two transducers: broadband noise from a
// source at a bearing, reaching the two transducers `separation` metres apart with the delay
// that geometry gives, plus weaker noise of its own in each channel. With an array, one
// channel per transducer, hearing a source that moves along a path (SimulatedArraySound).
// It runs in real time on its own thread (or faster, for tests) and feeds the same queue as
// a sound board would.
//
// The bearing is measured from broadside, positive toward the right transducer: a source
// at +30 degrees reaches the right channel first, so the left lags.
class SimulatedSource final : public QueuedCaptureDevice,
                              public SimulatedScene,
                              public SimulatedArrayScene {
public:
  SimulatedSource();
  ~SimulatedSource() override;

  std::string name() const override { return "Simulated source"; }
  SimulatedScene *simulatedScene() override { return this; }
  SimulatedArrayScene *simulatedArrayScene() override { return this; }

  void setBearingDegrees(double degrees) override { bearingDegrees_.store(degrees); }
  double bearingDegrees() const override { return bearingDegrees_.load(); }
  // Sweeps the bearing slowly from -kSweepDegrees to +kSweepDegrees and back, a period of
  // `seconds`; 0 holds it at bearingDegrees.
  void setSweepPeriod(double seconds) override { sweepSeconds_.store(seconds); }
  double sweepPeriod() const override { return sweepSeconds_.load(); }
  void setGeometry(double separationMetres, double speedOfSound) override;

  // Also asks for as many channels as there are places (2 for none).
  void setArray(std::vector<PlanePoint> transducers, double speedOfSound) override;
  std::vector<PlanePoint> arrayPlaces() const override { return places_; }
  void setPath(SourcePath path) override;
  SourcePath path() const override { return path_; }
  PlanePoint sourcePlace() const override;

  // Real time is 1; tests run the scene faster.
  void setSpeed(double timesRealTime) { speed_.store(timesRealTime); }

  // Frames made since start, whatever became of them.
  std::uint64_t framesMade() const { return framesMade_.load(); }

protected:
  bool openSource(FrameQueue &queue, std::string &error) override;
  void closeSource() override;

private:
  // What the window thread changed while an array's scene runs, for its thread to take up.
  struct ArrayChanges {
    std::optional<std::vector<PlanePoint>> places;
    double speedOfSound = 0.0;
    std::optional<SourcePath> path;
  };

  void run(FrameQueue &queue, std::int32_t rate);
  void runArray(FrameQueue &queue, std::int32_t rate, std::unique_ptr<SimulatedArraySound> sound);
  bool arrayRunning() const { return running() && runningPlaces_ > 0; }

  std::atomic<double> bearingDegrees_{0.0};
  std::atomic<double> sweepSeconds_{0.0};
  std::atomic<double> separation_{1.5};
  std::atomic<double> speedOfSound_{330.0};
  std::atomic<double> speed_{1.0};
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> framesMade_{0};
  std::thread thread_;

  // The window thread's scene of an array; none without one.
  std::vector<PlanePoint> places_;
  double arraySpeedOfSound_ = 343.0;
  SourcePath path_;
  std::size_t runningPlaces_ = 0;
  // Shared with the scene's thread.
  mutable std::mutex arrayMutex_;
  ArrayChanges arrayChanges_;
  PlanePoint sourcePlace_;
};

} // namespace bs
