// Played sound reaches the default output device: an ALSA "file" device stands in for the
// sound board's output and writes what it is given to a raw file.
#include "audio/portaudio_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#include <unistd.h>

namespace bs {
namespace {

namespace fs = std::filesystem;

std::vector<std::int16_t> withoutZeros(const std::vector<std::int16_t> &samples) {
  std::vector<std::int16_t> kept;
  std::copy_if(samples.begin(), samples.end(), std::back_inserter(kept),
               [](std::int16_t s) { return s != 0; });
  return kept;
}

TEST(PortAudioOutput, PlaysWhatIsWrittenInOrder) {
  const fs::path dir = fs::temp_directory_path() / ("bs-out-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path raw = dir / "out.raw";
  std::ofstream(dir / "asound.conf")
      << "pcm.null { type null }\n"
      << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" << raw.string()
      << "\"\n  format \"raw\"\n}\n";
  ::setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);

  std::mt19937 generator(9);
  std::uniform_int_distribution<int> uniform(-20000, 20000);
  std::vector<std::int16_t> played(44100 * 2);
  for (auto &s : played) {
    s = static_cast<std::int16_t>(uniform(generator));
  }
  {
    PortAudioOutput output;
    std::string error;
    ASSERT_TRUE(output.open(44100, error)) << error;
    // Written in buffers as playback does; the device takes them as fast as they come.
    for (std::size_t at = 0; at < played.size(); at += 2048) {
      output.write(std::span(played).subspan(at, std::min<std::size_t>(2048, played.size() - at)));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::ifstream in(raw, std::ios::binary);
  std::vector<std::int16_t> heard(fs::file_size(raw) / 2);
  in.read(reinterpret_cast<char *>(heard.data()), static_cast<std::streamsize>(heard.size() * 2));
  ::unsetenv("ALSA_CONFIG_PATH");
  fs::remove_all(dir);
  // Silence fills the moments the device was ahead of the writer; the sound itself is whole.
  EXPECT_EQ(withoutZeros(heard), withoutZeros(played));
}

} // namespace
} // namespace bs
