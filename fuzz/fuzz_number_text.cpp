// Every text the program reads as a number, and the code that then uses the number: the
// threshold, the speed of sound and the separation through the correlator and the bearing,
// the digitizing rate through the band lay-out, and the values of the --analyze options.
//
// Input: up to four texts separated by newlines (threshold, speed of sound, separation,
// digitizing rate); each is also tried as the value of every --analyze option.
#include "fuzz/fuzz_support.h"

#include "analysis/bands.h"
#include "analysis/correlator.h"
#include "app/analyze_command.h"
#include "app/option_table.h"
#include "base/number_text.h"
#include "base/parse.h"
#include "base/rounding.h"
#include "dsp/band_equalizer.h"
#include "dsp/fftw_signal_processor.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace bs::fuzz {
namespace {

constexpr std::int32_t kBlock = 256;

// parseDecimal takes a number only when strtod reads the whole of it as the same number, and
// the whole-number readings are that number rounded, halves to even, within their width.
void checkParsing(std::string_view text) {
  const std::string copy(text);
  const auto read = readDecimal(text);
  if (std::holds_alternative<NumberFault>(read) &&
      std::get<NumberFault>(read) == NumberFault::OutOfRange) {
    errno = 0;
    std::strtod(copy.c_str(), nullptr);
    require(errno == ERANGE, "a number is out of range only where strtod finds it so");
  }
  const auto value = parseDecimal(text);
  const auto whole16 = parseWhole16(text);
  const auto whole32 = parseWhole32(text);
  require(value.has_value() == whole16.has_value() && value.has_value() == whole32.has_value(),
          "the three readings agree on what is a number");
  if (!value) {
    return;
  }
  require(std::isfinite(*value), "a number is finite");
  char printed[512];
  std::snprintf(printed, sizeof printed, "%.6f", *value);
  require(fixedText(*value, 6) == printed, "the formatter writes what printf does in C");
  char *end = nullptr;
  const double reference = std::strtod(copy.c_str(), &end);
  require(reference == *value, "the number is the one strtod reads");
  require(std::string_view(end).find_first_not_of(" \t\r\n") == std::string_view::npos,
          "nothing but blanks follows the number");
  const double rounded = roundHalfEven(*value);
  require(std::fabs(rounded - *value) <= 0.5, "rounding moves by at most one half");
  require(*whole16 == std::clamp(rounded, -32768.0, 32767.0), "16-bit reading saturates");
  require(*whole32 == std::clamp(rounded, -2147483648.0, 2147483647.0), "32-bit reading saturates");
}

// A run over a block whose right channel lags the left by `lag` samples, with the texts read
// as the window reads its boxes.
void checkCorrelator(const std::array<std::string, 4> &texts, std::int32_t lag) {
  static FftwSignalProcessor dsp(FftPlanning::Estimate);
  Correlator correlator(dsp, kBlock);
  std::vector<std::int16_t> pairs(2 * (kBlock - 1));
  for (std::int32_t i = 0; i + 1 < kBlock; ++i) {
    const auto at = static_cast<std::size_t>(i);
    pairs[2 * at] = static_cast<std::int16_t>((i * 7919) % 2001 - 1000);
    pairs[2 * at + 1] = i >= lag ? pairs[2 * static_cast<std::size_t>(i - lag)] : std::int16_t{0};
  }
  correlator.store(pairs);
  const auto threshold = parseWhole16(texts[0]);
  const auto speed = parseDecimal(texts[1]);
  const auto separation = parseDecimal(texts[2]);
  CorrelationInputs inputs;
  inputs.threshold = threshold;
  inputs.speedOfSound = speed;
  inputs.separation = separation;
  inputs.rate = 44100;
  const CorrelationRun &run = correlator.run(inputs);
  const bool usable = threshold && speed && separation && *separation != 0.0;
  require(usable == (run.faults == kNoFault), "every unusable text is flagged");
  require(run.detected == (usable && run.peakValue > *threshold),
          "a detection is a usable run above the threshold");
  require(!run.detected || !delayText(run.delayMs).empty(), "a detection has a delay to show");
  if (run.bearingDeg) {
    require(std::isfinite(*run.bearingDeg), "a bearing is a number");
    require(*run.bearingDeg >= -90.0 && *run.bearingDeg <= 90.0, "a bearing lies within 90");
  }
}

// The band lay-out from the digitizing rate text, on the real equalizer.
void checkBands(const std::string &rateText) {
  BandEqualizer equalizer;
  std::array<BandGain, kBandSliderCount> sliders;
  BandSliders sliderRefs{};
  for (std::size_t i = 0; i < sliders.size(); ++i) {
    sliderRefs[i] = &sliders[i];
  }
  BandState state;
  const BandControls controls{rateText, 3.0, 0.5, equalizer.filters(), sliderRefs};
  const bool laidOut = setupBands(state, 3, controls);
  require(laidOut == halfRateFromText(rateText).has_value(), "a rate that is a number lays out");
  if (!laidOut) {
    require(state.bandCount == 0 && state.edges.empty(), "a rate that is no number changes "
                                                         "nothing");
    return;
  }
  const auto edges = static_cast<std::size_t>(state.bandCount);
  require(edges >= 1 && edges <= kBandSliderCount, "one to twenty edges");
  require(state.edges.size() == edges && state.power.size() == edges, "tables match");
  require(equalizer.filters().count() == static_cast<std::int32_t>(edges - 1),
          "one equalizer band per band");
  require(state.bandsLaidOut() + 1 == edges, "a band between each two edges");
}

// The texts as values of the --analyze options: accepted values are usable, a refused one
// gets a message.
void checkAnalyzeOptions(const std::array<std::string, 4> &texts) {
  for (const std::string &text : texts) {
    for (const char *option : {"--block-size", "--threshold", "--speed-of-sound", "--separation"}) {
      CommandLine parser;
      addOptions(parser);
      std::string program = "bearingscope";
      std::string file = "--analyze=file.wav";
      std::string given = std::string(option) + "=" + text;
      const std::array<char *, 3> arguments = {program.data(), file.data(), given.data()};
      if (!parser.parse(arguments)) {
        require(!parser.errorText().empty(), "a refused command line says why");
        continue;
      }
      const auto options = readAnalyzeOptions(parser);
      if (const auto *message = std::get_if<std::string>(&options)) {
        require(!message->empty(), "a refused value gets a message");
        continue;
      }
      const auto &read = std::get<AnalyzeOptions>(options);
      require(read.blockSize >= kShortestBlock && read.blockSize <= kLongestBlock &&
                  (read.blockSize & (read.blockSize - 1)) == 0,
              "the block is one the step control reaches");
      const TransducerSettings &transducers = read.transducers;
      require(parseThreshold(std::to_string(read.threshold)) &&
                  std::isfinite(transducers.speedOfSound) && transducers.speedOfSound > 0.0,
              "the threshold is a number and the speed one above 0");
      require(std::isfinite(transducers.separation) && transducers.separation > 0.0,
              "the separation is a number above 0");
    }
  }
}

} // namespace
} // namespace bs::fuzz

using namespace bs;
using namespace bs::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  std::array<std::string, 4> texts = {"500", "330", "1.5", "44100"};
  std::size_t start = 0;
  for (std::string &text : texts) {
    if (start > input.size()) {
      break;
    }
    const std::size_t end = std::min(input.find('\n', start), input.size());
    text = std::string(input.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string &text : texts) {
    checkParsing(text);
  }
  checkCorrelator(texts, static_cast<std::int32_t>(size % 64));
  checkBands(texts[3]);
  checkAnalyzeOptions(texts);
  return 0;
}
