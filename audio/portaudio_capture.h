#pragma once

#include "audio/queued_capture_device.h"

#include <portaudio.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bs {

struct InputDeviceInfo {
  int index = -1;
  std::string name;
  int inputChannels = 0;
  bool isDefault = false;
};

// The input devices PortAudio finds, the default one marked; empty when there are none or
// PortAudio cannot start.
std::vector<InputDeviceInfo> listInputDevices();

// Looks a device up by its listed name, or by its index written as a number.
std::optional<InputDeviceInfo> findInputDevice(const std::string &nameOrIndex);

// Capture from a sound board through PortAudio: the callback only copies frames into the
// queue. A pair takes a device's first two inputs, and a device with one input is taken as
// both; an array takes its first channels() inputs, and a start fails on a device with fewer.
class PortAudioCapture final : public QueuedCaptureDevice {
public:
  // No device: the default input device. A device is opened by its name, wherever the
  // sound system lists it at the start; a start fails when no device of that name is there.
  explicit PortAudioCapture(std::optional<InputDeviceInfo> device = std::nullopt);
  ~PortAudioCapture() override;

  std::string name() const override;
  // Input overflows PortAudio reported since start (frames lost before they reached us).
  std::uint64_t inputOverflows() const { return overflows_.load(); }

protected:
  bool openSource(FrameQueue &queue, std::string &error) override;
  void closeSource() override;
  void watchSource() override;

private:
  static int onAudio(const void *input, void *, unsigned long frames,
                     const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags statusFlags,
                     void *self);
  static void onFinished(void *self);

  std::optional<InputDeviceInfo> device_;
  PaStream *stream_ = nullptr;
  FrameQueue *queue_ = nullptr;
  int channels_ = 2;
  std::vector<std::int16_t> monoScratch_;
  std::atomic<std::uint64_t> overflows_{0};
  std::atomic<std::int64_t> lastCallbackNs_{0};
  std::atomic<bool> closing_{false};
  bool sessionOpen_ = false;
};

} // namespace bs
