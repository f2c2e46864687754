#include "base/letter_case.h"

#include <gtest/gtest.h>

#include <string>

namespace bs {
namespace {

TEST(LowerCase, LowersOnlyAsciiLetters) {
  const std::pair<std::string, std::string> cases[] = {
      {"Plan.SVG", "plan.svg"},
      {"PHAT", "phat"},
      {"[Transducers]", "[transducers]"},
      {"", ""},
      {"az09_-.@[`{", "az09_-.@[`{"},
      // UTF-8 and Latin-1 capitals stay as they are: a name's bytes are its own.
      {"Caf\xc3\x89.WAV", "caf\xc3\x89.wav"},
      {"CAF\xc9.Png", "caf\xc9.png"},
  };
  for (const auto &[text, lower] : cases) {
    EXPECT_EQ(lowerCase(text), lower) << text;
  }
}

} // namespace
} // namespace bs
