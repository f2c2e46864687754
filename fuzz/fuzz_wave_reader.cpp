// The wave file reader behind playback and --analyze, given arbitrary bytes as a file.
//
// The reader opens a path, so the bytes become a file in memory named by /proc/self/fd.
// Each input is played twice: by the player as the window plays a file, checking every
// buffer, and by the --analyze command through the buffer handler and the correlator.
// A file either plays to its end, or is refused (or stops) with one clear message; a file
// of one channel is said to be one first.
#include "fuzz/fuzz_support.h"

#include "app/analyze_command.h"
#include "audio/sndfile_wave_player.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace bs::fuzz {
namespace {

// A file in memory, rewritten for every input.
class MemoryFile {
public:
  MemoryFile() : fd_(memfd_create("fuzz-wave", 0)) {
    require(fd_ >= 0, "a file in memory can be made");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  const std::string &path() const { return path_; }
  void hold(const std::uint8_t *data, std::size_t size) {
    require(ftruncate(fd_, 0) == 0, "the file can be emptied");
    std::size_t written = 0;
    while (written < size) {
      const ssize_t n = pwrite(fd_, data + written, size - written, static_cast<off_t>(written));
      require(n > 0, "the file takes the bytes");
      written += static_cast<std::size_t>(n);
    }
  }

private:
  int fd_;
  std::string path_;
};

// What the window would do with the file: play it to its end, checking each buffer.
// Returns the reason it was refused or stopped, empty when it played to its end.
std::string play(const std::string &path) {
  SndfileWavePlayer player;
  player.setFileName(path);
  if (!player.start()) {
    require(!player.lastError().empty(), "a refused file says why");
    require(!player.playing(), "a refused file does not play");
    return player.lastError();
  }
  require(player.sampleRate() > 0, "a playing file has a rate");
  StreamBuffer buffer;
  std::int64_t frames = 0;
  while (player.nextBuffer(buffer)) {
    const std::size_t bytes = buffer.byteCount();
    require(bytes > 0 && bytes <= SndfileWavePlayer::kDefaultBufferBytes && bytes % 4 == 0,
            "a buffer holds whole stereo frames, at most the buffer size");
    frames += static_cast<std::int64_t>(bytes / 4);
  }
  require(!player.playing(), "the player stops at the end");
  require(buffer.empty(), "the end comes with an empty buffer");
  require(frames == player.framesPlayed(), "every frame delivered is counted");
  return player.lastError();
}

// A file whose frames can be read by their place gives by place what it gives in order.
void readByPlace(const std::string &path) {
  SndfileWavePlayer inOrder;
  inOrder.setFileName(path);
  if (!inOrder.start() || !inOrder.readsByPosition()) {
    return;
  }
  require(inOrder.channels() == 2, "frames read by their place are stereo");
  std::vector<std::int16_t> expected(2 * 4096), byPlace(2 * 4096);
  for (std::int64_t first = 0;; first += 4096) {
    const std::size_t got = inOrder.read(expected);
    require(inOrder.readAt(first, byPlace) == got, "as many frames by place as in order");
    require(std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(2 * got),
                       byPlace.begin()),
            "the same frames by place as in order");
    if (got < 4096) {
      return;
    }
  }
}

// The --analyze command on the file; its messages go to `err`.
int analyze(const std::string &path, std::string &err) {
  static std::FILE *rows = std::fopen("/dev/null", "w");
  char *text = nullptr;
  std::size_t length = 0;
  std::FILE *errStream = open_memstream(&text, &length);
  AnalyzeOptions options;
  options.paths = {path};
  // The shortest block: the most correlation runs per byte of sound.
  options.blockSize = 256;
  options.threshold = -1;
  const int status = runAnalyze(options, rows, errStream);
  std::fclose(errStream);
  err.assign(text, length);
  std::free(text);
  return status;
}

bool isOneLine(std::string_view text) {
  return text.size() > 1 && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

// The line that says a file of one channel is not correlated, when it comes first.
std::string_view afterOneChannelLine(std::string_view text, const std::string &path) {
  const std::string line = "bearingscope: " + path + " has one channel: ";
  if (text.starts_with(line) && text.find('\n') != std::string_view::npos) {
    text.remove_prefix(text.find('\n') + 1);
  }
  return text;
}

} // namespace
} // namespace bs::fuzz

using namespace bs;
using namespace bs::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static MemoryFile file;
  file.hold(data, size);

  const std::string played = play(file.path());
  readByPlace(file.path());

  std::string err;
  const int status = analyze(file.path(), err);
  err = afterOneChannelLine(err, file.path());
  require(isOneLine(err), "the command writes exactly one line about the file");
  if (played.empty()) {
    require(status == kExitAnalyzed, "a file that plays is analyzed");
  } else {
    require(status == kExitUnreadableFile, "a file that cannot be played is not analyzed");
    require(err.starts_with("bearingscope: cannot read " + file.path() + ": ") &&
                err.find(played) != std::string::npos,
            "the message names the file and the reason");
  }
  return 0;
}
