#pragma once

#include "base/plane.h"
#include "base/stream_buffer.h"
#include "base/wave_format.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bs {

// A scene that stands in for the sound board: one source at a bearing from broadside,
// positive toward the right transducer, heard by two transducers in a flat model.
class SimulatedScene {
public:
  // A sweep runs from -kSweepDegrees to +kSweepDegrees.
  static constexpr double kSweepDegrees = 60.0;

  virtual ~SimulatedScene() = default;
  virtual double bearingDegrees() const = 0;
  virtual void setBearingDegrees(double degrees) = 0;
  // The period of a slow sweep and back; 0 holds the bearing.
  virtual double sweepPeriod() const = 0;
  virtual void setSweepPeriod(double seconds) = 0;
  // The transducers' separation in metres and the speed of sound in m/s.
  virtual void setGeometry(double separationMetres, double speedOfSound) = 0;
};

// The simulated scene of an array: one source moving over the plane along a path, heard by
// transducers at places on it, each channel with the delay its distance from the source gives
// and independent noise of its own.
class SimulatedArrayScene {
public:
  virtual ~SimulatedArrayScene() = default;
  // The transducers' places in channel order and the speed of sound in m/s. The places'
  // count is the channels captured from the next start; an empty list goes back to the
  // two-transducer scene. Places and speed apply at once while the count stays.
  virtual void setArray(std::vector<PlanePoint> transducers, double speedOfSound) = 0;
  virtual std::vector<PlanePoint> arrayPlaces() const = 0;
  // The source's path; it may change while capture runs, and the source then starts along
  // the new path from its first place.
  virtual void setPath(SourcePath path) = 0;
  virtual SourcePath path() const = 0;
  // Where the source was at the newest frame captured.
  virtual PlanePoint sourcePlace() const = 0;
};

// The most channels a capture device is asked for: the transducers of the largest array.
inline constexpr std::int16_t kMostCaptureChannels = 8;

// The sound board (or anything standing in for it): 16-bit capture at sampleRate, stereo
// unless an array asks for more channels.
// Captured frames wait in the device until the window thread takes them with nextBuffer;
// the device raises its events on the window thread.
class CaptureDevice {
public:
  static constexpr std::uint32_t kRunningFlag = 4;

  virtual ~CaptureDevice() = default;

  virtual std::int32_t sampleRate() const = 0;
  // Takes effect at the next start.
  virtual void setSampleRate(std::int32_t rate) = 0;
  virtual ChannelMode mode() const = 0;
  // Channels in each frame: 2 for a pair of transducers, one per transducer for an array.
  virtual std::int16_t channels() const { return 2; }
  // Asks for `channels` channels (2 to kMostCaptureChannels) from the next start; a start that
  // cannot give that many fails and lastError() says why. Devices that capture only stereo
  // keep 2.
  virtual void setChannels(std::int16_t /*channels*/) {}
  // The stream's format: channels() channels of 16 bits at sampleRate().
  virtual WaveFormat waveFormat() const = 0;
  // Bytes in one stream buffer: the same frames whatever the channels, 1024 by default.
  virtual std::int32_t bufferSize() const = 0;
  // kRunningFlag is set while capture runs.
  virtual std::uint32_t state() const = 0;

  // Starts capture; raises captureStarted once it runs. On failure it raises nothing and
  // lastError() says why.
  virtual void start() = 0;
  // Stops capture and raises captureStopped; harmless when capture is not running.
  virtual void stop() = 0;

  // Fills `buffer` with the next bufferSize() bytes of captured stream; false while fewer
  // are waiting.
  virtual bool nextBuffer(StreamBuffer &buffer) = 0;
  // Frames lost since start because the window thread did not take them in time.
  virtual std::uint64_t droppedFrames() const = 0;

  virtual std::string name() const = 0;
  virtual std::string lastError() const = 0;
  // The scene of a simulated source; none for a real device.
  virtual SimulatedScene *simulatedScene() { return nullptr; }
  // The same source's scene for an array; none for a real device.
  virtual SimulatedArrayScene *simulatedArrayScene() { return nullptr; }

  std::function<void()> captureStarted;
  std::function<void()> captureStopped;
  // Raised from nextBuffer when frames that were lost are replaced by silence at the place
  // they were lost: `atFrame` counts the frames of the stream before the gap since start.
  std::function<void(std::uint64_t atFrame, std::uint64_t frames)> framesDropped;

  bool running() const { return (state() & kRunningFlag) != 0; }
};

} // namespace bs
