#include "tests/support/wave_test_files.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace bs::test {

StreamBuffer numberedBuffer(int index, std::size_t bytes) {
  StreamBuffer buffer(bytes);
  const auto samples = buffer.samples();
  for (std::size_t s = 0; s < samples.size(); ++s) {
    const auto count = static_cast<std::uint32_t>(index) * (bytes / 2) + s;
    samples[s] = static_cast<std::int16_t>(count & 0xFFFF);
  }
  return buffer;
}

std::vector<std::byte> numberedStream(int first, int count, std::size_t bytes) {
  std::vector<std::byte> stream;
  for (int b = first; b < first + count; ++b) {
    const StreamBuffer buffer = numberedBuffer(b, bytes);
    stream.insert(stream.end(), buffer.bytes().begin(), buffer.bytes().end());
  }
  return stream;
}

std::optional<WaveContents> readWave(const std::filesystem::path &path) {
  SF_INFO info{};
  SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    return std::nullopt;
  }
  WaveContents contents;
  contents.sampleRate = info.samplerate;
  contents.channels = info.channels;
  // A pair's file is plain RIFF WAVE; an array's is WAVE_FORMAT_EXTENSIBLE, or RF64 past 4 GB.
  const int container = info.format & SF_FORMAT_TYPEMASK;
  const bool arrays =
      info.channels > 2 && (container == SF_FORMAT_WAVEX || container == SF_FORMAT_RF64);
  if ((container != SF_FORMAT_WAV && !arrays) ||
      (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16) {
    sf_close(file);
    return std::nullopt;
  }
  std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
  const sf_count_t read =
      sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  if (read != static_cast<sf_count_t>(samples.size())) {
    return std::nullopt;
  }
  const auto *bytes = reinterpret_cast<const std::byte *>(samples.data());
  contents.data.assign(bytes, bytes + samples.size() * 2);
  return contents;
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path &folder) {
  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

} // namespace bs::test
