#include "audio/sndfile_wave_writer.h"
#include "tests/support/wave_test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bs::test {
namespace {

const WaveFormat kStereo44100{44100, 2, 16};

TEST(SndfileWaveWriter, TheHeaderCoversEveryBufferWhileTheFileGrows) {
  TempDir dir;
  const std::string path = dir.base() + "growing.wav";
  SndfileWaveWriter writer;
  ASSERT_TRUE(writer.createFile(path, kStereo44100)) << writer.lastError();
  EXPECT_EQ(readWave(path)->data.size(), 0u);
  for (int b = 0; b < 5; ++b) {
    std::int64_t written = 0;
    ASSERT_TRUE(writer.writeData(numberedBuffer(b).bytes(), written));
    EXPECT_EQ(written, 4096);
    // Read by another reader while the writer still holds the file open.
    const auto contents = readWave(path);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->data, numberedStream(0, b + 1));
  }
  writer.closeFile();
  const auto contents = readWave(path);
  EXPECT_EQ(contents->sampleRate, 44100);
  EXPECT_EQ(contents->channels, 2);
  EXPECT_EQ(contents->data, numberedStream(0, 5));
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

// A writer killed mid-file leaves a file that opens with every buffer it had finished.
TEST(SndfileWaveWriter, AKilledWriterLeavesAValidFile) {
  TempDir dir;
  const std::string path = dir.base() + "killed.wav";
  int acks[2];
  ASSERT_EQ(pipe(acks), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(acks[0]);
    SndfileWaveWriter writer;
    if (!writer.createFile(path, kStereo44100)) {
      _exit(1);
    }
    for (int b = 0; b < 4000; ++b) {
      std::int64_t written = 0;
      writer.writeData(numberedBuffer(b).bytes(), written);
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
  const auto contents = readWave(path);
  ASSERT_TRUE(contents) << "the file does not open";
  const std::size_t buffers = contents->data.size() / 4096;
  EXPECT_EQ(contents->data.size() % 4096, 0u);
  EXPECT_GE(buffers, static_cast<std::size_t>(finished + 1));
  EXPECT_EQ(contents->data, numberedStream(0, static_cast<int>(buffers)));
}

// A disk that fills: the reason is the system's, in its own words, with nothing of the
// library's around it. A size limit stands in for the disk (EFBIG in place of ENOSPC).
TEST(SndfileWaveWriter, AFullDiskIsToldInTheSystemsWords) {
  TempDir dir;
  struct Case {
    const char *name;
    rlim_t limit;
    int buffers; // written after the create
  };
  for (const Case &c :
       {Case{"the header does not fit", 20, 0}, Case{"the sound does not fit", 10000, 4}}) {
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
      bool ok = writer.createFile(path, kStereo44100);
      for (int b = 0; ok && b < c.buffers; ++b) {
        std::int64_t written = 0;
        ok = writer.writeData(numberedBuffer(b).bytes(), written);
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
  }
}

} // namespace
} // namespace bs::test
