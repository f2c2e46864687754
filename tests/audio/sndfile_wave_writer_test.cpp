#include "audio/sndfile_frame_reader.h"
#include "audio/sndfile_wave_writer.h"
#include "tests/support/file_traps.h"
#include "tests/support/wave_test_files.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bs::test {
namespace {

const WaveFormat kStereo44100{44100, 2, 16};
const WaveFormat kFour48000{48000, 4, 16};
const WaveFormat kEight48000{48000, 8, 16};

// One stream buffer of the format: 1024 frames.
std::size_t bufferBytes(const WaveFormat &format) {
  return 1024 * static_cast<std::size_t>(format.bytesPerFrame());
}

// The first four bytes of a file, which name a wave file's container.
std::string containerOf(const std::filesystem::path &path) {
  std::ifstream file(path, std::ios::binary);
  std::string container(4, '\0');
  file.read(container.data(), 4);
  return container;
}

// A 16-bit wave file as libsndfile reads it, of any of the containers the writer makes, and
// the first four bytes of the file, which name the container.
struct AnyWave {
  WaveContents contents;
  std::string container;
};
std::optional<AnyWave> readAnyWave(const std::filesystem::path &path) {
  SF_INFO info{};
  SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    return std::nullopt;
  }
  AnyWave wave;
  wave.contents.sampleRate = info.samplerate;
  wave.contents.channels = info.channels;
  std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
  const sf_count_t read =
      sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  if ((info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16 ||
      read != static_cast<sf_count_t>(samples.size())) {
    return std::nullopt;
  }
  const auto *bytes = reinterpret_cast<const std::byte *>(samples.data());
  wave.contents.data.assign(bytes, bytes + samples.size() * 2);
  wave.container = containerOf(path);
  return wave;
}

TEST(SndfileWaveWriter, TheHeaderCoversEveryBufferWhileTheFileGrows) {
  // An array's file under 4 GB is a RIFF WAVE file too, open or closed.
  for (const WaveFormat &format : {kStereo44100, kFour48000, kEight48000}) {
    SCOPED_TRACE(format.channels);
    TempDir dir;
    const std::string path = dir.base() + "growing.wav";
    const std::size_t bytes = bufferBytes(format);
    SndfileWaveWriter writer;
    ASSERT_TRUE(writer.createFile(path, format)) << writer.lastError();
    EXPECT_EQ(readAnyWave(path)->contents.data.size(), 0u);
    for (int b = 0; b < 5; ++b) {
      std::int64_t written = 0;
      ASSERT_TRUE(writer.writeData(numberedBuffer(b, bytes).bytes(), written));
      EXPECT_EQ(written, static_cast<std::int64_t>(bytes));
      // Read by another reader while the writer still holds the file open.
      const auto wave = readAnyWave(path);
      ASSERT_TRUE(wave);
      EXPECT_EQ(wave->contents.data, numberedStream(0, b + 1, bytes));
      EXPECT_EQ(wave->container, "RIFF");
    }
    writer.closeFile();
    const auto wave = readAnyWave(path);
    EXPECT_EQ(wave->contents.sampleRate, format.sampleRate);
    EXPECT_EQ(wave->contents.channels, format.channels);
    EXPECT_EQ(wave->contents.data, numberedStream(0, 5, bytes));
    EXPECT_EQ(wave->container, "RIFF");
  }
}

// Stereo files are the plain 44-byte RIFF WAVE header and the sound, as they always were.
TEST(SndfileWaveWriter, AStereoFileIsThePlainWaveHeaderAndTheSound) {
  TempDir dir;
  const std::string path = dir.base() + "stereo.wav";
  SndfileWaveWriter writer;
  ASSERT_TRUE(writer.createFile(path, kStereo44100));
  std::int64_t written = 0;
  ASSERT_TRUE(writer.writeData(numberedBuffer(0).bytes(), written));
  writer.closeFile();
  const std::string header("RIFF\x24\x10\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xAC\0\0"
                           "\x10\xB1\x02\0\x04\0\x10\0data\0\x10\0\0",
                           44);
  const auto text = fileText(path).value_or("");
  ASSERT_EQ(text.size(), 44u + 4096u);
  EXPECT_EQ(text.substr(0, 44), header);
  EXPECT_EQ(std::memcmp(text.data() + 44, numberedBuffer(0).bytes().data(), 4096), 0);
}

TEST(SndfileWaveWriter, AnArraysFilesHoldFarMoreThanAWaveFile) {
  TempDir dir;
  struct Case {
    WaveFormat format;
    std::int64_t cap;
    std::int64_t most;
  };
  for (const Case &c : {Case{kStereo44100, kMaxRf64DataBytes, kMaxWaveDataBytes},
                        Case{kFour48000, kMaxRf64DataBytes, kMaxRf64DataBytes},
                        Case{kFour48000, 8192, 8192}, Case{{48000, 1, 16}, 8192, 8192}}) {
    SndfileWaveWriter writer(c.cap);
    ASSERT_TRUE(writer.createFile(
        dir.base() + std::to_string(c.cap) + std::to_string(c.format.channels) + ".wav", c.format));
    EXPECT_EQ(writer.maxDataBytes(), c.most) << c.format.channels;
  }
}

TEST(SndfileWaveWriter, FramesSplitAcrossCallsAreJoinedInOrder) {
  TempDir dir;
  const std::string path = dir.base() + "split.wav";
  SndfileWaveWriter writer;
  ASSERT_TRUE(writer.createFile(path, kStereo44100));
  const auto stream = numberedStream(0, 3);
  std::span<const std::byte> rest(stream);
  for (std::size_t size : {1u, 2u, 1u, 3u, 4u, 7u, 0u, 4093u, 5u, 4096u}) {
    std::int64_t written = 0;
    ASSERT_TRUE(writer.writeData(rest.first(size), written));
    EXPECT_EQ(written, static_cast<std::int64_t>(size));
    rest = rest.subspan(size);
  }
  const std::size_t whole = stream.size() - rest.size();
  ASSERT_EQ(whole % 4, 0u);
  // Half a frame waits for its rest; closing drops it, as it is no part of any frame.
  std::int64_t written = 0;
  ASSERT_TRUE(writer.writeData(rest.first(2), written));
  EXPECT_EQ(written, 2);
  writer.closeFile();
  EXPECT_EQ(readWave(path)->data, std::vector(stream.begin(), stream.begin() + whole));
}

TEST(SndfileWaveWriter, RefusesToReplaceAFileOrToWriteAFormatItCannotHold) {
  TempDir dir;
  const std::string existing = dir.base() + "existing.wav";
  std::ofstream(existing) << "precious";
  struct Case {
    const char *name;
    std::string path;
    WaveFormat format;
  };
  const Case cases[] = {
      {"existing file", existing, kStereo44100},
      {"8-bit", dir.base() + "eight.wav", {44100, 2, 8}},
      {"no channels", dir.base() + "none.wav", {44100, 0, 16}},
      {"nine channels", dir.base() + "nine.wav", {44100, 9, 16}},
      {"rate of zero", dir.base() + "zero.wav", {0, 2, 16}},
      {"missing folder", dir.base() + "missing/file.wav", kStereo44100},
  };
  for (const Case &c : cases) {
    SndfileWaveWriter writer;
    EXPECT_FALSE(writer.createFile(c.path, c.format)) << c.name;
    EXPECT_FALSE(writer.isOpen());
    EXPECT_FALSE(writer.lastError().empty()) << c.name;
    std::int64_t written = -1;
    EXPECT_FALSE(writer.writeData(numberedBuffer(0).bytes(), written));
    EXPECT_EQ(written, 0);
  }
  EXPECT_EQ(filesIn(dir.path()).size(), 1u) << "nothing is left behind";
  std::string content;
  std::ifstream(existing) >> content;
  EXPECT_EQ(content, "precious");
}

// A link planted at the name, to a file of someone else's or to nowhere, is never written
// through, whatever the channels.
TEST(SndfileWaveWriter, NeverWritesThroughALinkPlantedAtItsName) {
  for (const LinkCase &link : linkCases()) {
    if (link.placement == LinkPlacement::AtTemporaryName) {
      continue; // the writer takes no temporary name
    }
    for (const WaveFormat &format : {kStereo44100, kFour48000}) {
      SCOPED_TRACE(testing::Message() << link.name << " " << format.channels);
      TempDir dir;
      const std::filesystem::path target = dir.path() / "planted.wav";
      const PlantedLink planted(link.placement, target);
      SndfileWaveWriter writer;
      EXPECT_FALSE(writer.createFile(target.string(), format));
      EXPECT_TRUE(writer.nameTaken());
      EXPECT_EQ(writer.lastError(), "File exists");
      EXPECT_EQ(planted.victimHarm(), "");
    }
  }
}

TEST(SndfileWaveWriter, StopsAtTheMostAFileCanHoldAndKeepsWhatItHas) {
  TempDir dir;
  const std::string path = dir.base() + "full.wav";
  SndfileWaveWriter writer(8192);
  ASSERT_TRUE(writer.createFile(path, kStereo44100));
  std::int64_t written = 0;
  EXPECT_TRUE(writer.writeData(numberedBuffer(0).bytes(), written));
  EXPECT_TRUE(writer.writeData(numberedBuffer(1).bytes(), written));
  EXPECT_FALSE(writer.writeData(numberedBuffer(2, 4).bytes(), written));
  EXPECT_EQ(written, 0);
  EXPECT_NE(writer.lastError().find("cannot hold more than 8192 bytes"), std::string::npos);
  writer.closeFile();
  writer.closeFile(); // closing a closed writer does nothing
  EXPECT_EQ(readWave(path)->data, numberedStream(0, 2));
}

// A writer killed mid-file leaves a file that opens with every buffer it had finished,
// whatever its channels.
TEST(SndfileWaveWriter, AKilledWriterLeavesAValidFile) {
  for (const WaveFormat &format : {kStereo44100, kFour48000}) {
    SCOPED_TRACE(format.channels);
    TempDir dir;
    const std::string path = dir.base() + "killed.wav";
    const std::size_t bytes = bufferBytes(format);
    int acks[2];
    ASSERT_EQ(pipe(acks), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(acks[0]);
      SndfileWaveWriter writer;
      if (!writer.createFile(path, format)) {
        _exit(1);
      }
      for (int b = 0; b < 4000; ++b) {
        std::int64_t written = 0;
        writer.writeData(numberedBuffer(b, bytes).bytes(), written);
        if (write(acks[1], &b, sizeof b) != sizeof b) {
          break;
        }
      }
      pause();
      _exit(0);
    }
    close(acks[1]);
    int finished = -1;
    for (int b; finished < 40 && read(acks[0], &b, sizeof b) == sizeof b;) {
      finished = b;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(acks[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(finished, 40);
    const auto wave = readAnyWave(path);
    ASSERT_TRUE(wave) << "the file does not open";
    const std::vector<std::byte> &data = wave->contents.data;
    const std::size_t buffers = data.size() / bytes;
    EXPECT_EQ(data.size() % bytes, 0u);
    EXPECT_GE(buffers, static_cast<std::size_t>(finished + 1));
    EXPECT_EQ(data, numberedStream(0, static_cast<int>(buffers), bytes));
  }
}

// A disk that fills: the reason is the system's, in its own words, with nothing of the
// library's around it. A size limit stands in for the disk (EFBIG in place of ENOSPC).
TEST(SndfileWaveWriter, AFullDiskIsToldInTheSystemsWords) {
  TempDir dir;
  struct Case {
    const char *name;
    WaveFormat format;
    rlim_t limit;
    int buffers; // written after the create
  };
  for (const Case &c : {Case{"the header does not fit", kStereo44100, 20, 0},
                        Case{"the sound does not fit", kStereo44100, 10000, 4},
                        Case{"an array's header does not fit", kFour48000, 20, 0},
                        Case{"an array's header takes its shape", kFour48000, 108, 1},
                        Case{"an array's sound does not fit", kFour48000, 20000, 4}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.base() + std::to_string(c.limit) + ".wav";
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(report[0]);
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{c.limit, c.limit};
      setrlimit(RLIMIT_FSIZE, &limit);
      SndfileWaveWriter writer;
      bool ok = writer.createFile(path, c.format);
      for (int b = 0; ok && b < c.buffers; ++b) {
        std::int64_t written = 0;
        ok = writer.writeData(numberedBuffer(b, bufferBytes(c.format)).bytes(), written);
      }
      const std::string error = writer.lastError();
      _exit(write(report[1], error.data(), error.size()) == static_cast<ssize_t>(error.size()) ? 0
                                                                                               : 1);
    }
    close(report[1]);
    std::string error;
    char chunk[256];
    for (ssize_t n; (n = read(report[0], chunk, sizeof chunk)) > 0;) {
      error.append(chunk, static_cast<std::size_t>(n));
    }
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(error, "File too large");
    // What was written before stays a valid file of whole frames; a file with none is gone.
    if (const auto wave = readAnyWave(path)) {
      const std::vector<std::byte> &data = wave->contents.data;
      const auto stream = numberedStream(0, c.buffers, bufferBytes(c.format));
      EXPECT_GT(data.size(), 0u);
      EXPECT_EQ(data.size() % static_cast<std::size_t>(c.format.bytesPerFrame()), 0u);
      EXPECT_TRUE(std::equal(data.begin(), data.end(), stream.begin()));
    } else {
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
}

// A real disk that fills while an array records: the system's words, and every buffer
// written before it filled in a file that opens.
TEST(SndfileWaveWriter, AnArraysFileOnAFullDiskKeepsWhatWasWritten) {
  const SmallDisk disk(64);
  if (!disk.mounted()) {
    GTEST_SKIP() << disk.skipReason();
  }
  const std::string path = disk.path().string() + "/array.wav";
  const std::size_t bytes = bufferBytes(kEight48000);
  SndfileWaveWriter writer;
  ASSERT_TRUE(writer.createFile(path, kEight48000)) << writer.lastError();
  int buffers = 0;
  std::int64_t total = 0;
  for (bool ok = true; ok && buffers < 100; ++buffers) {
    std::int64_t written = 0;
    ok = writer.writeData(numberedBuffer(buffers, bytes).bytes(), written);
    total += written;
  }
  EXPECT_FALSE(writer.isOpen());
  EXPECT_EQ(writer.lastError(), "No space left on device");
  const auto wave = readAnyWave(path);
  ASSERT_TRUE(wave) << "the file does not open";
  EXPECT_EQ(wave->container, "RIFF");
  const std::vector<std::byte> &data = wave->contents.data;
  EXPECT_EQ(data.size() % 16, 0u);
  EXPECT_GE(static_cast<std::int64_t>(data.size()), total - 15);
  const auto stream = numberedStream(0, buffers, bytes);
  EXPECT_EQ(data,
            std::vector(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(data.size())));
}

// A folder on a tmpfs with room for `bytes`, removed with what is in it; why not, when the
// machine has no such room.
class RoomInMemory {
public:
  explicit RoomInMemory(std::uint64_t bytes) {
    struct statvfs disk {};
    if (::statvfs("/dev/shm", &disk) != 0) {
      reason_ = "there is no /dev/shm to write on";
      return;
    }
    const std::uint64_t free = disk.f_bavail * disk.f_frsize;
    const std::uint64_t memory = availableMemory();
    if (free < bytes || memory < bytes + (std::uint64_t{1} << 30)) {
      reason_ = "the file needs " + std::to_string(bytes >> 20) + " MiB in memory; /dev/shm has " +
                std::to_string(free >> 20) + " MiB free and the machine " +
                std::to_string(memory >> 20) + " MiB";
      return;
    }
    std::string pattern = "/dev/shm/bs_rf64_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      reason_ = "a folder cannot be made in /dev/shm";
      return;
    }
    path_ = pattern;
  }
  ~RoomInMemory() {
    std::error_code ignored;
    if (!path_.empty()) {
      std::filesystem::remove_all(path_, ignored);
    }
  }
  RoomInMemory(const RoomInMemory &) = delete;
  RoomInMemory &operator=(const RoomInMemory &) = delete;

  const std::string &skipReason() const { return reason_; }
  const std::filesystem::path &path() const { return path_; }

private:
  static std::uint64_t availableMemory() {
    std::ifstream info("/proc/meminfo");
    std::string name;
    std::uint64_t kilobytes = 0;
    std::string unit;
    while (info >> name >> kilobytes >> unit) {
      if (name == "MemAvailable:") {
        return kilobytes << 10;
      }
    }
    return 0;
  }

  std::filesystem::path path_;
  std::string reason_;
};

// Past 4 GB an array's file turns RF64 and goes on: every buffer in its place, its header
// up to date while it is written, and libsndfile, SoX's library, reads it whole. Writing it
// takes a few seconds on a tmpfs.
TEST(SndfileWaveWriter, AnArraysFileGoesOnPastFourGigabytesAsRf64) {
  constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;
  const std::size_t bytes = bufferBytes(kEight48000); // 16 KiB
  constexpr std::uint64_t kExtra = 64;                // buffers past 4 GiB
  const auto buffers = static_cast<int>(kFourGiB / bytes + kExtra);
  const RoomInMemory room(kFourGiB + (std::uint64_t{64} << 20));
  if (room.path().empty()) {
    GTEST_SKIP() << room.skipReason();
  }
  const std::string path = (room.path() / "big.wav").string();
  // Buffer b: its first frame holds b, the rest a pattern that differs sample by sample.
  StreamBuffer buffer = numberedBuffer(7, bytes);
  const auto stamp = [&buffer](int b) {
    buffer.samples()[0] = static_cast<std::int16_t>(b & 0xFFFF);
    buffer.samples()[1] = static_cast<std::int16_t>(b >> 16);
  };
  SndfileWaveWriter writer;
  ASSERT_TRUE(writer.createFile(path, kEight48000)) << writer.lastError();
  for (int b = 0; b < buffers; ++b) {
    stamp(b);
    std::int64_t written = 0;
    ASSERT_TRUE(writer.writeData(buffer.bytes(), written)) << b << ": " << writer.lastError();
  }
  const std::int64_t frames = static_cast<std::int64_t>(buffers) * 1024;
  // Read while the writer still holds it, as after a crash.
  {
    SndfileFrameReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.lastError();
    EXPECT_EQ(reader.lengthFrames(), frames);
    EXPECT_EQ(reader.channels(), 8);
    EXPECT_EQ(containerOf(path), "RF64");
  }
  writer.closeFile();
  EXPECT_EQ(containerOf(path), "RF64");
  SF_INFO info{};
  SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.frames, frames);
  EXPECT_EQ(info.channels, 8);
  EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
  std::vector<std::int16_t> read(bytes / 2);
  for (const int b : {0, 1, buffers / 2, buffers - static_cast<int>(kExtra) - 1,
                      buffers - static_cast<int>(kExtra), buffers - 1}) {
    SCOPED_TRACE(b);
    stamp(b);
    ASSERT_EQ(sf_seek(file, static_cast<sf_count_t>(b) * 1024, SEEK_SET),
              static_cast<sf_count_t>(b) * 1024);
    ASSERT_EQ(sf_readf_short(file, read.data(), 1024), 1024);
    EXPECT_EQ(std::memcmp(read.data(), buffer.bytes().data(), bytes), 0);
  }
  EXPECT_EQ(sf_readf_short(file, read.data(), 1024), 0);
  sf_close(file);
}

} // namespace
} // namespace bs::test
