// --analyze keeps the transforms' plans in the user's cache and takes them back: the rows stay
// the same whatever the cache holds or whether it can be written at all.
#include "app/analyze_command.h"
#include "dsp/real_fft.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bs {
namespace {

namespace fs = std::filesystem;

// Two seconds of noise, the right channel 5 samples behind the left.
void writeNoise(const fs::path &path) {
  SF_INFO info{};
  info.channels = 2;
  info.samplerate = 44100;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  std::vector<short> frames(2 * 88200);
  std::uint32_t state = 7;
  std::vector<short> left(frames.size() / 2);
  for (std::size_t f = 0; f < left.size(); ++f) {
    state = state * 1103515245u + 12345u;
    left[f] = static_cast<short>(static_cast<int>((state >> 16) % 20001u) - 10000);
    frames[2 * f] = left[f];
    frames[2 * f + 1] = f >= 5 ? left[f - 5] : 0;
  }
  sf_writef_short(file, frames.data(), static_cast<sf_count_t>(left.size()));
  sf_close(file);
}

std::string contentsOf(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The rows of --analyze FILE --block-size 4096 with the cache at `cache`, run as a new
// program would be, holding no plans.
std::string analyzedRows(const fs::path &file, const fs::path &cache, const fs::path &rows) {
  forgetFftPlans();
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  AnalyzeOptions options;
  options.paths = {file.string()};
  options.blockSize = 4096;
  options.quiet = true;
  std::FILE *out = std::fopen(rows.c_str(), "w");
  std::FILE *err = std::fopen("/dev/null", "w");
  EXPECT_EQ(runAnalyze(options, out, err), kExitAnalyzed);
  std::fclose(out);
  std::fclose(err);
  ::unsetenv("XDG_CACHE_HOME");
  return contentsOf(rows);
}

std::vector<fs::path> keptFiles(const fs::path &cache) {
  std::vector<fs::path> files;
  if (fs::is_directory(cache / "bearingscope")) {
    for (const auto &entry : fs::directory_iterator(cache / "bearingscope")) {
      files.push_back(entry.path());
    }
  }
  return files;
}

TEST(KeptPlans, TheRowsAreTheSameWhateverTheCacheHolds) {
  const test::TempDir dir;
  const fs::path file = dir.path() / "noise.wav";
  writeNoise(file);
  const fs::path rows = dir.path() / "rows.csv";
  const fs::path cache = dir.path() / "cache";
  const std::string expected = analyzedRows(file, cache, rows);
  ASSERT_NE(expected.find('\n'), std::string::npos);

  // The first run made the folders and kept its plans in a file of the machine's.
  const auto kept = keptFiles(cache);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(fs::status(cache / "bearingscope").permissions() & fs::perms::all,
            fs::perms::owner_all);
  EXPECT_EQ(contentsOf(kept.front()).rfind("(fftw-", 0), 0u);
  // A run that takes all its plans back leaves the file alone.
  const auto inode = [](const fs::path &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
  };
  const auto keptInode = inode(kept.front());
  EXPECT_EQ(analyzedRows(file, cache, rows), expected);
  EXPECT_EQ(inode(kept.front()), keptInode);

  // Plans that FFTW cannot read are replaced, and a link at the name is replaced, not
  // written through.
  std::ofstream(kept.front()) << "(not plans";
  EXPECT_EQ(analyzedRows(file, cache, rows), expected);
  EXPECT_EQ(contentsOf(kept.front()).rfind("(fftw-", 0), 0u);
  const fs::path target = dir.path() / "target";
  std::ofstream(target) << "kept";
  fs::remove(kept.front());
  fs::create_symlink(target, kept.front());
  EXPECT_EQ(analyzedRows(file, cache, rows), expected);
  EXPECT_EQ(contentsOf(target), "kept");

  // A cache that cannot be made costs nothing but the planning.
  const fs::path blocked = dir.path() / "blocked";
  std::ofstream(blocked) << "a file, not a folder";
  EXPECT_EQ(analyzedRows(file, blocked, rows), expected);
}

} // namespace
} // namespace bs
