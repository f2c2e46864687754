#pragma once

#include "base/stream_buffer.h"
#include "tests/support/temp_dir.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bs::test {

// Buffer `index` of a stream whose 16-bit samples count up without repeating for 32768
// buffers, so any lost, doubled or moved byte shows.
StreamBuffer numberedBuffer(int index, std::size_t bytes = 4096);
// The bytes of numbered buffers first to first + count - 1, one after another.
std::vector<std::byte> numberedStream(int first, int count, std::size_t bytes = 4096);

// A 16-bit wave file as libsndfile reads it: RIFF WAVE, or for more than two channels also
// WAVE_FORMAT_EXTENSIBLE or RF64.
struct WaveContents {
  int sampleRate = 0;
  int channels = 0;
  std::vector<std::byte> data;
};
std::optional<WaveContents> readWave(const std::filesystem::path &path);

// Every file in the folder, in name order.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path &folder);

} // namespace bs::test
