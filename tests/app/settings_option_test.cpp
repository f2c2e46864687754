// A settings file under the command line: each command takes the file's values it uses, and
// an option given beside it wins.
#include "app/analyze_command.h"
#include "app/headless_options.h"
#include "app/option_table.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace bs {
namespace {

template <typename Options, typename Read>
Options readWith(std::vector<std::string> arguments, const OperatorSettings &fromFile, Read read) {
  arguments.insert(arguments.begin(), "bearingscope");
  std::vector<char *> argv;
  for (std::string &argument : arguments) {
    argv.push_back(argument.data());
  }
  CommandLine parser;
  addOptions(parser);
  EXPECT_TRUE(parser.parse(argv)) << parser.errorText();
  const auto options = read(parser, fromFile);
  if (const auto *message = std::get_if<std::string>(&options)) {
    ADD_FAILURE() << *message;
    return {};
  }
  return std::get<Options>(options);
}

HeadlessOptions headless(std::vector<std::string> arguments, const OperatorSettings &fromFile) {
  return readWith<HeadlessOptions>(std::move(arguments), fromFile, readHeadlessOptions);
}

OperatorSettings stationFile() {
  OperatorSettings file;
  file.rate = 48000;
  file.device = "Board in the van";
  file.sizeLimitKb = 500;
  file.limitOn = true;
  file.afc = true;
  file.threshold = 300;
  file.blockSize = 1024;
  file.reflect = false;
  file.folder = "/srv/waves/";
  return file;
}

TEST(SettingsOption, TheStationTakesTheFileAndTheOptionsGivenWin) {
  const HeadlessOptions fromFile = headless({"--headless"}, stationFile());
  EXPECT_EQ(fromFile.rate, 48000);
  EXPECT_EQ(fromFile.device, "Board in the van");
  EXPECT_EQ(fromFile.limitKb, 500);
  EXPECT_TRUE(fromFile.afc);
  EXPECT_EQ(fromFile.threshold, 300);
  EXPECT_EQ(fromFile.blockSize, 1024);
  EXPECT_FALSE(fromFile.transducers.reflect);
  // The folder says where a recording goes, not whether one is made.
  EXPECT_TRUE(fromFile.recordFolder.empty());

  const HeadlessOptions overridden =
      headless({"--headless", "--rate", "22050", "--threshold", "700", "--device", "Other",
                "--record", "rec", "--limit-kb", "100"},
               stationFile());
  EXPECT_EQ(overridden.rate, 22050);
  EXPECT_EQ(overridden.threshold, 700);
  EXPECT_EQ(overridden.device, "Other");
  EXPECT_EQ(overridden.limitKb, 100);
  EXPECT_EQ(overridden.blockSize, 1024);

  OperatorSettings limitOff = stationFile();
  limitOff.limitOn = false;
  EXPECT_EQ(headless({"--headless"}, limitOff).limitKb, std::nullopt);
  const HeadlessOptions simulated = headless({"--headless", "--simulate", "5"}, stationFile());
  EXPECT_EQ(simulated.simulateBearing, 5.0);
}

TEST(SettingsOption, TheAnalysisTakesTheCorrelatorsSettingsAndTheOptionsGivenWin) {
  const auto analyze = [](std::vector<std::string> arguments) {
    return readWith<AnalyzeOptions>(arguments, stationFile(), [](auto &parser, auto &file) {
      return readAnalyzeOptions(parser, file);
    });
  };
  const AnalyzeOptions fromFile = analyze({"--analyze", "a.wav"});
  EXPECT_EQ(fromFile.blockSize, 1024);
  EXPECT_EQ(fromFile.threshold, 300);
  EXPECT_FALSE(fromFile.transducers.reflect);
  EXPECT_EQ(fromFile.transducers.separation, defaults::kSeparation);
  const AnalyzeOptions overridden = analyze({"--analyze", "a.wav", "--block-size", "4096"});
  EXPECT_EQ(overridden.blockSize, 4096);
  EXPECT_EQ(overridden.threshold, 300);
}

} // namespace
} // namespace bs
