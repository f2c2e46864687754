#include "app/headless_command.h"

#include "audio/portaudio_capture.h"
#include "audio/simulated_source.h"
#include "base/parse.h"
#include "recording/file_limits.h"

#include <QCommandLineParser>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <memory>
#include <thread>

namespace bs {

namespace {

const QString kHeadless = QStringLiteral("headless");
const QString kListDevices = QStringLiteral("list-devices");
const QString kDevice = QStringLiteral("device");
const QString kRate = QStringLiteral("rate");
const QString kRecord = QStringLiteral("record");
const QString kLimitKb = QStringLiteral("limit-kb");
const QString kSeconds = QStringLiteral("seconds");
const QString kSimulate = QStringLiteral("simulate");
const QString kAfc = QStringLiteral("afc");

constexpr std::int32_t kLowestRate = 1000;
constexpr std::int32_t kHighestRate = 192000;
constexpr double kWidestBearing = 90.0;
// Some thirty years: any longer run is a mistake, and it keeps the frame count in range.
constexpr double kLongestRunSeconds = 1e9;
// How long the station waits when the device has nothing ready.
constexpr auto kIdle = std::chrono::milliseconds(10);

std::optional<double> positiveNumber(const std::string &text) {
  const auto value = parseDecimal(text);
  if (!value || !(*value > 0.0)) {
    return std::nullopt;
  }
  return value;
}

// Reads --rate, --record, --limit-kb, --seconds and --afc.
std::optional<std::string> readStationSettings(const QCommandLineParser &parser,
                                               StationSettings &settings) {
  const auto rate = wholeNumberFrom(parser.value(kRate), kLowestRate, kHighestRate);
  if (!rate) {
    return "--rate must be a whole number of samples per second from 1000 to 192000, not " +
           quoted(parser.value(kRate));
  }
  settings.rate = *rate;
  settings.afc = parser.isSet(kAfc);
  if (parser.isSet(kRecord)) {
    settings.recordFolder = parser.value(kRecord).toStdString();
    if (settings.recordFolder.empty()) {
      return std::string("--record needs a folder");
    }
  }
  if (parser.isSet(kLimitKb)) {
    if (!parser.isSet(kRecord)) {
      return std::string("--limit-kb needs --record DIR");
    }
    settings.limitKb = wholeNumberFrom(parser.value(kLimitKb), 0, kMaxFileSizeKb);
    if (!settings.limitKb) {
      return "--limit-kb must be a whole number of kilobytes from 0 to 1000000, not " +
             quoted(parser.value(kLimitKb));
    }
  }
  if (parser.isSet(kSeconds)) {
    settings.seconds = positiveNumber(parser.value(kSeconds).toStdString());
    if (!settings.seconds || *settings.seconds > kLongestRunSeconds) {
      return "--seconds must be a number above 0 and at most 1e9, not " +
             quoted(parser.value(kSeconds));
    }
  }
  return std::nullopt;
}

// Reads --device and --simulate; the simulated scene needs a geometry it can build.
std::optional<std::string> readSource(const QCommandLineParser &parser, HeadlessOptions &options) {
  if (parser.isSet(kDevice) && parser.isSet(kSimulate)) {
    return std::string("--device and --simulate cannot be combined");
  }
  options.device = parser.value(kDevice).toStdString();
  if (parser.isSet(kDevice) && options.device.empty()) {
    return std::string("--device needs a name from --list-devices");
  }
  if (!parser.isSet(kSimulate)) {
    return std::nullopt;
  }
  options.simulateBearing = parseDecimal(parser.value(kSimulate).toStdString());
  if (!options.simulateBearing || std::abs(*options.simulateBearing) > kWidestBearing) {
    return "--simulate must be a bearing in degrees from -90 to 90, not " +
           quoted(parser.value(kSimulate));
  }
  if (!positiveNumber(options.speedOfSound) || !positiveNumber(options.separation)) {
    return std::string("--simulate needs a speed of sound and a separation above 0");
  }
  return std::nullopt;
}

// The device the options name, or nothing with a line on `err`.
std::unique_ptr<CaptureDevice> openDevice(const HeadlessOptions &options, std::FILE *err) {
  if (options.simulateBearing) {
    auto source = std::make_unique<SimulatedSource>();
    source->setBearingDegrees(*options.simulateBearing);
    source->setGeometry(*parseDecimal(options.separation), *parseDecimal(options.speedOfSound));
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

void addHeadlessOptions(QCommandLineParser &parser) {
  parser.addOption({kHeadless, "Listen without a window: capture, analyze and record until "
                               "--seconds of sound, SIGINT or SIGTERM; print one CSV row per "
                               "block on standard output."});
  parser.addOption({kListDevices, "List the input devices (* marks the default) and quit."});
  parser.addOption(
      {kDevice, "Capture from the input device NAME (or number) of --list-devices.", "NAME"});
  parser.addOption({kRate, "Digitizing rate in samples per second.", "N", "44100"});
  parser.addOption({kRecord, "Record the stream to wave files in DIR.", "DIR"});
  parser.addOption({kLimitKb, "Start the next file when one reaches N kilobytes.", "N"});
  parser.addOption({kSeconds, "Stop after S seconds of sound.", "S"});
  parser.addOption({kAfc, "Subtract the background every 500 ms of sound: each half-octave band "
                          "cut in proportion to its averaged power, the strongest by 60 dB."});
  parser.addOption({kSimulate,
                    "Capture from the simulated two-transducer source at BEARING_DEG degrees "
                    "from broadside, positive toward the right transducer.",
                    "BEARING_DEG"});
}

bool headlessRequested(const QCommandLineParser &parser) {
  // --simulate alone opens the window on the simulated source.
  for (const QString &name : {kHeadless, kDevice, kRate, kRecord, kLimitKb, kSeconds, kAfc}) {
    if (parser.isSet(name)) {
      return true;
    }
  }
  return false;
}

bool listDevicesRequested(const QCommandLineParser &parser) { return parser.isSet(kListDevices); }

std::variant<HeadlessOptions, std::string> readHeadlessOptions(const QCommandLineParser &parser) {
  if (!parser.isSet(kHeadless)) {
    return std::string(
        "--device, --rate, --record, --limit-kb, --seconds and --afc need --headless");
  }
  if (parser.isSet(QStringLiteral("analyze"))) {
    return std::string("--headless and --analyze cannot be combined");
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
