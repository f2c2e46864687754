#include "app/headless_command.h"

#include "app/headless_station.h"
#include "audio/portaudio_capture.h"
#include "audio/simulated_source.h"
#include "base/count_text.h"
#include "base/file_output.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

namespace bs {

namespace {

// How long the station waits when the device has nothing ready.
constexpr auto kIdle = std::chrono::milliseconds(10);

// The device the options name, or nothing with a line on `err`.
std::unique_ptr<CaptureDevice> openDevice(const HeadlessOptions &options, std::FILE *err) {
  if (options.simulateBearing) {
    auto source = std::make_unique<SimulatedSource>();
    source->setBearingDegrees(*options.simulateBearing);
    source->setGeometry(options.transducers.separation, options.transducers.speedOfSound);
    return source;
  }
  if (options.device.empty()) {
    return std::make_unique<PortAudioCapture>();
  }
  auto device = findInputDevice(options.device);
  if (!device) {
    std::fprintf(err, "bearingscope: no input device \"%s\"; see --list-devices\n",
                 options.device.c_str());
    return nullptr;
  }
  return std::make_unique<PortAudioCapture>(device);
}

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void requestStop(int signal) { stopSignal.store(signal); }

// SIGINT and SIGTERM ask the station to stop at its next look; a reader of the rows that goes
// away makes a write fail instead of ending the program, so the file is still closed. The
// previous handling is put back at the end.
class StopSignals {
public:
  StopSignals() {
    stopSignal.store(0);
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousPipe_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
    sigaction(SIGPIPE, &previousPipe_, nullptr);
  }
  StopSignals(const StopSignals &) = delete;
  StopSignals &operator=(const StopSignals &) = delete;

  int received() const { return stopSignal.load(); }

private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
  struct sigaction previousPipe_ {};
};

int exitStatus(HeadlessStation::Outcome outcome) {
  switch (outcome) {
  case HeadlessStation::Outcome::Running:
  case HeadlessStation::Outcome::Done:
    return kExitDone;
  case HeadlessStation::Outcome::CaptureLost:
    return kExitCaptureLost;
  case HeadlessStation::Outcome::CannotWrite:
    return kExitCannotWrite;
  }
  return kExitCannotWrite;
}

} // namespace

int runListDevices(std::FILE *out, std::FILE *err) {
  const auto devices = listInputDevices();
  if (devices.empty()) {
    std::fputs("bearingscope: no input devices found\n", err);
  }
  for (const auto &device : devices) {
    std::fprintf(out, "%c %d: %s\n", device.isDefault ? '*' : ' ', device.index,
                 device.name.c_str());
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "bearingscope: cannot write the list of devices: %s\n",
                 streamReason(fileno(out), errno).c_str());
    return kExitCannotWrite;
  }
  return kExitDone;
}

namespace {

// Why the board named cannot give the array a channel per transducer, or nothing when it can
// or cannot be told before it starts.
std::optional<std::string> boardShortOfChannels(const HeadlessOptions &options) {
  if (!options.array || options.simulateBearing) {
    return std::nullopt;
  }
  std::optional<InputDeviceInfo> board;
  if (options.device.empty()) {
    for (const InputDeviceInfo &input : listInputDevices()) {
      board = input.isDefault ? std::optional(input) : board;
    }
  } else {
    board = findInputDevice(options.device);
  }
  const std::size_t wanted = options.array->transducers.size();
  if (!board || static_cast<std::size_t>(board->inputChannels) >= wanted) {
    return std::nullopt;
  }
  return board->name + " has " +
         countText(board->inputChannels, "input channel", "input channels") + " and the array " +
         std::to_string(wanted) + " transducers, one channel each";
}

} // namespace

int runHeadless(const HeadlessOptions &options, std::FILE *out, std::FILE *err) {
  if (const auto shortage = boardShortOfChannels(options)) {
    std::fprintf(err, "bearingscope: %s\n", shortage->c_str());
    return kExitBadOptions;
  }
  const auto device = openDevice(options, err);
  if (!device) {
    return kExitDeviceUnavailable;
  }
  HeadlessStation station(options, *device, out, err);
  // The simulated source of --simulate DEG is heard by the array from that azimuth.
  if (SimulatedArrayScene *scene = device->simulatedArrayScene();
      scene && options.simulateBearing && station.session().arrayGeometry()) {
    scene->setPath(simulatedSourcePath(*station.session().arrayGeometry(), options.rate,
                                       options.transducers.speedOfSound, *options.simulateBearing,
                                       0.0));
  }
  const StopSignals stopSignals;
  if (!station.start()) {
    return kExitDeviceUnavailable;
  }
  while (station.outcome() == HeadlessStation::Outcome::Running && stopSignals.received() == 0) {
    if (station.poll() == 0) {
      std::this_thread::sleep_for(kIdle);
    }
  }
  station.stop();
  return exitStatus(station.outcome());
}

} // namespace bs
