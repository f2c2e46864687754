/*
 * Builds the options of a headless run from a parsed command line and a settings file, or gives
 * back one message that says what is wrong. Values are laid in layers, the defaults, then the
 * file, then the options. Each reading step returns nothing when it succeeds, and the first
 * message ends the reading.
 */
#include "app/headless_options.h"

#include "app/option_table.h"

namespace bs {

namespace {

// Reads --rate, --record, --limit-kb, --seconds and --afc.
std::optional<std::string> readStationSettings(const CommandLine &parser,
                                               StationSettings &settings) {
  if (auto fault = readOption(parser, Option::Rate, parseRate, settings.rate,
                              mustBe(Option::Rate, rateRange()))) {
    return fault;
  }
  // The option can only switch AFC on, so a file that has it on keeps it on without --afc.
  settings.afc = settings.afc || optionSet(parser, Option::Afc);
  if (optionSet(parser, Option::Record)) {
    settings.recordFolder = optionValue(parser, Option::Record);
    if (settings.recordFolder.empty()) {
      return std::string("--record needs a folder");
    }
  }
  // This asks for the option and not for settings.limitKb, because a limit from the settings file
  // may stand there without --record and is no mistake.
  if (optionSet(parser, Option::LimitKb) && !optionSet(parser, Option::Record)) {
    return std::string("--limit-kb needs --record DIR");
  }
  if (auto fault = readOption(parser, Option::LimitKb, parseLimitKb, settings.limitKb,
                              mustBe(Option::LimitKb, limitKbRange()))) {
    return fault;
  }
  return readOption(parser, Option::Seconds, parseSeconds, settings.seconds,
                    mustBe(Option::Seconds, secondsRange()));
}

// Reads --device and --simulate.
std::optional<std::string> readSource(const CommandLine &parser, HeadlessOptions &options) {
  if (optionSet(parser, Option::Device) && optionSet(parser, Option::Simulate)) {
    return std::string("--device and --simulate cannot be combined");
  }
  if (optionSet(parser, Option::Device)) {
    options.device = optionValue(parser, Option::Device);
    if (options.device.empty()) {
      return std::string("--device needs a name from --list-devices");
    }
  }
  // options.device may still hold the settings file's device here; openDevice() looks at the
  // bearing first, so --simulate wins over it.
  return readSimulatedBearing(parser, options.simulateBearing);
}

// What the station takes from a settings file; the options are read over it.
void applyStationSettings(const OperatorSettings &from, HeadlessOptions &options) {
  applySettings(from, options);
  options.rate = from.rate.value_or(options.rate);
  options.afc = from.afc.value_or(options.afc);
  options.device = from.device.value_or(options.device);
  // A size that the file gives but does not switch on is left out.
  if (from.limitOn.value_or(false) && from.sizeLimitKb) {
    options.limitKb = from.sizeLimitKb;
  }
}

} // namespace

bool headlessRequested(const CommandLine &parser) {
  // --simulate alone opens the window on the simulated source.
  return anyOptionSet(parser, OptionMode::Headless);
}

bool listDevicesRequested(const CommandLine &parser) {
  return optionSet(parser, Option::ListDevices);
}

std::variant<HeadlessOptions, std::string> readHeadlessOptions(const CommandLine &parser,
                                                               const OperatorSettings &fromFile) {
  // --rate 48000 alone gives "--device, --rate, --record, --limit-kb, --seconds and --afc need
  // --headless".
  if (!optionSet(parser, Option::Headless)) {
    return spelledList(OptionMode::Headless, Option::Headless) + " need " +
           spelled(Option::Headless);
  }
  HeadlessOptions options;
  // The file goes in before any option is read; the other way round it would overwrite what the
  // user typed.
  applyStationSettings(fromFile, options);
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

} // namespace bs
