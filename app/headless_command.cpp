#include "app/headless_command.h"

#include "app/option_table.h"
#include "audio/portaudio_capture.h"
#include "audio/simulated_source.h"
#include "recording/file_limits.h"

#include <QCommandLineParser>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

namespace bs {

namespace {

// How long the station waits when the device has nothing ready.
constexpr auto kIdle = std::chrono::milliseconds(10);

// Reads --rate, --record, --limit-kb, --seconds and --afc.
std::optional<std::string> readStationSettings(const QCommandLineParser &parser,
                                               StationSettings &settings) {
  const auto rate = parseRate(optionValue(parser, Option::Rate));
  if (!rate) {
    return "--rate must be a whole number of samples per second from " +
           std::to_string(defaults::kLowestRate) + " to " + std::to_string(defaults::kHighestRate) +
           ", not " + quotedValue(parser, Option::Rate);
  }
  settings.rate = *rate;
  settings.afc = optionSet(parser, Option::Afc);
  if (optionSet(parser, Option::Record)) {
    settings.recordFolder = optionValue(parser, Option::Record);
    if (settings.recordFolder.empty()) {
      return std::string("--record needs a folder");
    }
  }
  if (optionSet(parser, Option::LimitKb)) {
    if (!optionSet(parser, Option::Record)) {
      return std::string("--limit-kb needs --record DIR");
    }
    const auto limitKb = parseLimitKb(optionValue(parser, Option::LimitKb));
    if (!limitKb) {
      return "--limit-kb must be a whole number of kilobytes from 0 to " +
             std::to_string(kMaxFileSizeKb) + ", not " + quotedValue(parser, Option::LimitKb);
    }
    settings.limitKb = *limitKb;
  }
  if (optionSet(parser, Option::Seconds)) {
    const auto seconds = parseSeconds(optionValue(parser, Option::Seconds));
    if (!seconds) {
      return "--seconds must be a number above 0 and at most 1e9, not " +
             quotedValue(parser, Option::Seconds);
    }
    settings.seconds = *seconds;
  }
  return std::nullopt;
}

// Reads --device and --simulate; the simulated scene needs a geometry it can build.
std::optional<std::string> readSource(const QCommandLineParser &parser, HeadlessOptions &options) {
  if (optionSet(parser, Option::Device) && optionSet(parser, Option::Simulate)) {
    return std::string("--device and --simulate cannot be combined");
  }
  options.device = optionValue(parser, Option::Device);
  if (optionSet(parser, Option::Device) && options.device.empty()) {
    return std::string("--device needs a name from --list-devices");
  }
  if (!optionSet(parser, Option::Simulate)) {
    return std::nullopt;
  }
  const auto bearing = parseSimulatedBearing(optionValue(parser, Option::Simulate));
  if (!bearing) {
    return "--simulate must be a bearing in degrees from -90 to 90, not " +
           quotedValue(parser, Option::Simulate);
  }
  options.simulateBearing = *bearing;
  const TransducerSettings &transducers = options.transducers;
  if (!(transducers.speedOfSound > 0.0) || !(transducers.separation > 0.0)) {
    return std::string("--simulate needs a speed of sound and a separation above 0");
  }
  return std::nullopt;
}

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

bool headlessRequested(const QCommandLineParser &parser) {
  // --simulate alone opens the window on the simulated source.
  return anyOptionSet(parser, OptionMode::Headless);
}

bool listDevicesRequested(const QCommandLineParser &parser) {
  return optionSet(parser, Option::ListDevices);
}

std::variant<HeadlessOptions, std::string> readHeadlessOptions(const QCommandLineParser &parser) {
  if (!optionSet(parser, Option::Headless)) {
    return spelledList(OptionMode::Headless, Option::Headless) + " need " +
           spelled(Option::Headless);
  }
  if (anyOptionSet(parser, OptionMode::Analyze)) {
    return "--headless cannot be combined with " + spelledList(OptionMode::Analyze, Option::Help);
  }
  HeadlessOptions options;
  if (auto message = readAnalysisSettings(parser, options)) {
    return *message;
  }
  if (auto message = readStationSettings(parser, options)) {
    return *message;
  }
  if (auto message = readSource(parser, options)) {
    return *message;
  }
  return options;
}

int runListDevices(std::FILE *out, std::FILE *err) {
  const auto devices = listInputDevices();
  if (devices.empty()) {
    std::fputs("bearingscope: no input devices found\n", err);
  }
  for (const auto &device : devices) {
    std::fprintf(out, "%c %d: %s\n", device.isDefault ? '*' : ' ', device.index,
                 device.name.c_str());
  }
  return std::fflush(out) == 0 && !std::ferror(out) ? kExitDone : kExitCannotWrite;
}

int runHeadless(const HeadlessOptions &options, std::FILE *out, std::FILE *err) {
  const auto device = openDevice(options, err);
  if (!device) {
    return kExitDeviceUnavailable;
  }
  HeadlessStation station(options, *device, out, err);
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
