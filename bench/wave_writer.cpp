// Cost of appending one 4096-byte stream buffer to a wave file, next to its floor: a plain
// buffered fwrite of the same bytes. The peers show where the writer's time goes: one write
// call per buffer (what libsndfile does underneath), and libsndfile with the header brought
// up to date only at every ninth buffer (one 200 ms progress tick at 44100) instead of after
// every buffer. Every variant starts a new file each 2560 buffers, a minute of sound.
#include "audio/sndfile_wave_writer.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kBufferBytes = 4096;
constexpr std::int64_t kBuffersPerFile = 2560;
constexpr std::int64_t kBuffersPerTick = 9;

class ScratchFolder {
public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bs_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    path_ = pattern;
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  std::string file() const { return (path_ / "bench.wav").string(); }

private:
  std::filesystem::path path_;
};

std::vector<std::byte> stereoNoise() {
  std::vector<std::byte> bytes(kBufferBytes);
  unsigned state = 12345;
  for (auto &b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::byte>(state >> 16);
  }
  return bytes;
}

void reportBytes(benchmark::State &run) {
  run.SetBytesProcessed(static_cast<std::int64_t>(run.iterations()) *
                        static_cast<std::int64_t>(kBufferBytes));
}

void BM_FloorFwrite4096(benchmark::State &run) {
  ScratchFolder folder;
  const auto data = stereoNoise();
  std::FILE *file = std::fopen(folder.file().c_str(), "wb");
  std::int64_t count = 0;
  for (auto _ : run) {
    if (++count % kBuffersPerFile == 0) {
      std::fclose(file);
      file = std::fopen(folder.file().c_str(), "wb");
    }
    std::fwrite(data.data(), 1, data.size(), file);
  }
  std::fclose(file);
  reportBytes(run);
}
BENCHMARK(BM_FloorFwrite4096);

void BM_PeerWriteCall4096(benchmark::State &run) {
  ScratchFolder folder;
  const auto data = stereoNoise();
  const auto open = [&] {
    return ::open(folder.file().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  };
  int fd = open();
  std::int64_t count = 0;
  for (auto _ : run) {
    if (++count % kBuffersPerFile == 0) {
      ::close(fd);
      fd = open();
    }
    benchmark::DoNotOptimize(::write(fd, data.data(), data.size()));
  }
  ::close(fd);
  reportBytes(run);
}
BENCHMARK(BM_PeerWriteCall4096);

void BM_PeerSndfileHeaderEveryTick4096(benchmark::State &run) {
  ScratchFolder folder;
  const auto data = stereoNoise();
  const auto open = [&] {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    return sf_open(folder.file().c_str(), SFM_WRITE, &info);
  };
  SNDFILE *file = open();
  std::int64_t count = 0;
  for (auto _ : run) {
    if (++count % kBuffersPerFile == 0) {
      sf_close(file);
      file = open();
    }
    sf_write_raw(file, data.data(), static_cast<sf_count_t>(data.size()));
    if (count % kBuffersPerTick == 0) {
      sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    }
  }
  sf_close(file);
  reportBytes(run);
}
BENCHMARK(BM_PeerSndfileHeaderEveryTick4096);

void BM_SndfileWaveWriter4096(benchmark::State &run) {
  ScratchFolder folder;
  const auto data = stereoNoise();
  bs::SndfileWaveWriter writer;
  const auto open = [&] {
    std::filesystem::remove(folder.file());
    if (!writer.createFile(folder.file(), {44100, 2, 16})) {
      run.SkipWithError(writer.lastError().c_str());
    }
  };
  open();
  std::int64_t count = 0;
  std::int64_t written = 0;
  for (auto _ : run) {
    if (++count % kBuffersPerFile == 0) {
      writer.closeFile();
      open();
    }
    writer.writeData(data, written);
  }
  writer.closeFile();
  reportBytes(run);
}
BENCHMARK(BM_SndfileWaveWriter4096);

} // namespace

BENCHMARK_MAIN();
