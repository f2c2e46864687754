#include "audio/portaudio_capture.h"

#include "audio/portaudio_session.h"
#include "base/count_text.h"

#include <algorithm>
#include <chrono>

namespace bs {

namespace {

constexpr unsigned long kFramesPerCallback = 512;
// A device that has not called back for this long has stopped delivering.
constexpr std::int64_t kSilentDeviceNs = 2'000'000'000;

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The device to open: the default input, or the one chosen, found by its name. Device
// numbers are handed out afresh each time the sound system starts, so a board plugged in or
// out since the list was made moves the others; a number alone could open another board.
PaDeviceIndex deviceToOpen(const std::optional<InputDeviceInfo> &chosen) {
  if (!chosen) {
    return Pa_GetDefaultInputDevice();
  }
  const auto isChosen = [&chosen](PaDeviceIndex index) {
    const PaDeviceInfo *info = Pa_GetDeviceInfo(index);
    return info != nullptr && info->maxInputChannels > 0 && chosen->name == info->name;
  };
  if (chosen->index >= 0 && chosen->index < Pa_GetDeviceCount() && isChosen(chosen->index)) {
    return chosen->index;
  }
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    if (isChosen(i)) {
      return i;
    }
  }
  return paNoDevice;
}

} // namespace

std::vector<InputDeviceInfo> listInputDevices() {
  std::vector<InputDeviceInfo> devices;
  if (!PortAudioSession::open(nullptr)) {
    return devices;
  }
  const PaDeviceIndex defaultInput = Pa_GetDefaultInputDevice();
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    const PaDeviceInfo *info = Pa_GetDeviceInfo(i);
    if (info != nullptr && info->maxInputChannels > 0) {
      devices.push_back({i, info->name, info->maxInputChannels, i == defaultInput});
    }
  }
  PortAudioSession::close();
  return devices;
}

std::optional<InputDeviceInfo> findInputDevice(const std::string &nameOrIndex) {
  for (const auto &device : listInputDevices()) {
    if (device.name == nameOrIndex || std::to_string(device.index) == nameOrIndex) {
      return device;
    }
  }
  return std::nullopt;
}

PortAudioCapture::PortAudioCapture(std::optional<InputDeviceInfo> device)
    : device_(std::move(device)), monoScratch_(kFramesPerCallback * 2) {}

PortAudioCapture::~PortAudioCapture() { stop(); }

std::string PortAudioCapture::name() const {
  return device_ ? device_->name : std::string("default input device");
}

bool PortAudioCapture::openSource(FrameQueue &queue, std::string &error) {
  std::string reason;
  if (!PortAudioSession::open(&reason)) {
    error = "the sound system cannot start: " + reason;
    return false;
  }
  sessionOpen_ = true;
  const PaDeviceIndex index = deviceToOpen(device_);
  const PaDeviceInfo *info = index == paNoDevice ? nullptr : Pa_GetDeviceInfo(index);
  if (info == nullptr || info->maxInputChannels < 1) {
    error = device_ ? "the device is not connected" : "no input device to capture from";
    closeSource();
    return false;
  }
  const auto wanted = static_cast<int>(queue.channels());
  // A board with one input is taken as both sides of a pair; an array needs a channel for
  // every transducer.
  channels_ = wanted == 2 ? std::min(info->maxInputChannels, 2) : wanted;
  if (info->maxInputChannels < channels_) {
    error = std::string(info->name) + " has " +
            countText(info->maxInputChannels, "input channel", "input channels") +
            "; the array needs " + std::to_string(wanted);
    closeSource();
    return false;
  }
  PaStreamParameters input{};
  input.device = index;
  input.channelCount = channels_;
  input.sampleFormat = paInt16;
  input.suggestedLatency = info->defaultHighInputLatency;

  queue_ = &queue;
  closing_.store(false);
  overflows_.store(0);
  PaStream *stream = nullptr;
  PaError result = Pa_OpenStream(&stream, &input, nullptr, sampleRate(), kFramesPerCallback,
                                 paClipOff, &PortAudioCapture::onAudio, this);
  if (result == paNoError) {
    stream_ = stream;
    Pa_SetStreamFinishedCallback(stream, &PortAudioCapture::onFinished);
    lastCallbackNs_.store(nowNs());
    result = Pa_StartStream(stream);
  }
  if (result != paNoError) {
    error = std::string("cannot open ") + info->name + ": " + Pa_GetErrorText(result);
    closeSource();
    return false;
  }
  return true;
}

void PortAudioCapture::closeSource() {
  closing_.store(true);
  if (stream_ != nullptr) {
    Pa_AbortStream(stream_);
    Pa_CloseStream(stream_);
    stream_ = nullptr;
  }
  queue_ = nullptr;
  if (sessionOpen_) {
    PortAudioSession::close();
    sessionOpen_ = false;
  }
}

void PortAudioCapture::watchSource() {
  if (stream_ != nullptr && nowNs() - lastCallbackNs_.load() > kSilentDeviceNs) {
    reportSourceFailure("the sound board stopped delivering sound");
  }
}

int PortAudioCapture::onAudio(const void *input, void *, unsigned long frames,
                              const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags statusFlags,
                              void *self) {
  auto &capture = *static_cast<PortAudioCapture *>(self);
  capture.lastCallbackNs_.store(nowNs(), std::memory_order_relaxed);
  if ((statusFlags & paInputOverflow) != 0) {
    capture.overflows_.fetch_add(1, std::memory_order_relaxed);
  }
  if (input == nullptr) {
    return paContinue;
  }
  const auto *samples = static_cast<const std::int16_t *>(input);
  if (capture.channels_ > 1) {
    capture.queue_->push({samples, frames * static_cast<unsigned long>(capture.channels_)});
    return paContinue;
  }
  // One channel: the same sample on both sides, in runs that fit the scratch buffer.
  for (unsigned long done = 0; done < frames;) {
    const unsigned long run = std::min<unsigned long>(frames - done, kFramesPerCallback);
    for (unsigned long i = 0; i < run; ++i) {
      capture.monoScratch_[2 * i] = samples[done + i];
      capture.monoScratch_[2 * i + 1] = samples[done + i];
    }
    capture.queue_->push({capture.monoScratch_.data(), run * 2});
    done += run;
  }
  return paContinue;
}

void PortAudioCapture::onFinished(void *self) {
  auto &capture = *static_cast<PortAudioCapture *>(self);
  if (!capture.closing_.load()) {
    capture.reportSourceFailure("the sound board stopped delivering sound");
  }
}

} // namespace bs
