#pragma once

// ALSA "file" devices standing in for the sound board. The capture device plays a prepared
// raw signal of interleaved frames into the capture stream, as fast as it is read, and
// repeats its last period at the end, so the signal must be longer than any capture made from
// it. The output device keeps what is played in a wave file.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace bs::test {

// Stereo noise in which the right channel is the left one `rightLag` samples later.
inline std::vector<std::int16_t> delayedNoise(std::size_t frames, int rightLag, unsigned seed = 5) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> normal(0.0, 4000.0);
  const auto lag = static_cast<std::size_t>(rightLag);
  std::vector<double> source(frames + lag);
  for (auto &s : source) {
    s = std::clamp(normal(generator), -32768.0, 32767.0);
  }
  std::vector<std::int16_t> stereo(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    stereo[2 * i] = static_cast<std::int16_t>(source[i + lag]);
    stereo[2 * i + 1] = static_cast<std::int16_t>(source[i]);
  }
  return stereo;
}

// Independent noise on each of `channels` channels, interleaved.
inline std::vector<std::int16_t> channelNoise(std::size_t frames, int channels, unsigned seed = 9) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> normal(0.0, 4000.0);
  std::vector<std::int16_t> samples(frames * static_cast<std::size_t>(channels));
  for (auto &s : samples) {
    s = static_cast<std::int16_t>(std::clamp(normal(generator), -32768.0, 32767.0));
  }
  return samples;
}

// An ALSA configuration of its own for this process while the object lives, in a scratch
// folder named by ALSA_CONFIG_PATH.
class AlsaConfig {
public:
  AlsaConfig(const AlsaConfig &) = delete;
  AlsaConfig &operator=(const AlsaConfig &) = delete;

protected:
  AlsaConfig()
      : dir_(std::filesystem::temp_directory_path() /
             ("bs-alsa-" + std::to_string(::getpid()) + "-" + std::to_string(++made_))) {
    std::filesystem::create_directories(dir_);
  }
  ~AlsaConfig() {
    ::unsetenv("ALSA_CONFIG_PATH");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  void use(const std::string &config) const {
    std::ofstream(dir_ / "asound.conf") << config;
    ::setenv("ALSA_CONFIG_PATH", (dir_ / "asound.conf").c_str(), 1);
  }
  const std::filesystem::path &dir() const { return dir_; }

private:
  static inline int made_ = 0;
  std::filesystem::path dir_;
};

// The device "bscapture", also the default, for this process while the object lives. Its
// signal is stereo, or of `channels` channels on a device that has exactly that many inputs,
// as a board of one input or of many has.
class AlsaFileDevice : public AlsaConfig {
public:
  explicit AlsaFileDevice(std::span<const std::int16_t> signal, int channels = 2) {
    std::ofstream(dir() / "in.raw", std::ios::binary)
        .write(reinterpret_cast<const char *>(signal.data()),
               static_cast<std::streamsize>(signal.size_bytes()));
    use("pcm.null { type null }\n" + boardOf(channels) +
        "pcm.bscapture {\n  type file\n  slave.pcm \"" + (channels != 2 ? "bsboard" : "null") +
        "\"\n  file \"/dev/null\"\n"
        "  infile \"" +
        (dir() / "in.raw").string() +
        "\"\n  format \"raw\"\n}\n"
        "pcm.!default bscapture\n");
  }

  static constexpr const char *kName = "bscapture";

  // The device cannot be opened while its signal is withdrawn, as a board unplugged after it
  // was listed; restoring the signal brings it back.
  void withdrawSignal() { std::filesystem::rename(dir() / "in.raw", dir() / "in.raw.away"); }
  void restoreSignal() { std::filesystem::rename(dir() / "in.raw.away", dir() / "in.raw"); }

private:
  // Under a signal of other than two channels, a PCM that takes only that many: a "multi" of
  // that many bindings. The file device is put on it through a "copy", which lays its frames
  // out plainly: straight on a "multi", it reads its input file one sample per frame. A
  // stereo signal's device takes any channels, as before.
  static std::string boardOf(int channels) {
    if (channels == 2) {
      return {};
    }
    std::string board = "pcm.bschannels {\n  type multi\n  slaves.a.pcm \"null\"\n"
                        "  slaves.a.channels " +
                        std::to_string(channels) + "\n";
    for (int c = 0; c < channels; ++c) {
      board +=
          "  bindings." + std::to_string(c) + " { slave a; channel " + std::to_string(c) + "; }\n";
    }
    return board + "}\npcm.bsboard {\n  type copy\n  slave.pcm \"bschannels\"\n}\n";
  }
};

// The default output device for this process while the object lives: an ALSA "file" device
// that writes what is played to a wave file, whose header carries the rate the device was
// opened at. The file is complete once the device is closed.
class AlsaFileOutput : public AlsaConfig {
public:
  AlsaFileOutput() {
    use("pcm.null { type null }\n"
        "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" +
        played().string() + "\"\n  format \"wav\"\n}\n");
  }

  std::filesystem::path played() const { return dir() / "played.wav"; }
};

} // namespace bs::test
