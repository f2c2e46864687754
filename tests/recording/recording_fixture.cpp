#include "recording_fixture.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace bs::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "bs_recording_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

RecorderRig::RecorderRig(const std::string &baseText, std::int64_t maxDataBytes)
    : writer(maxDataBytes), recorder(capture, writer, view, [this] { return now; }) {
  view.baseText = baseText;
  maxFileLenSec.changed = [this] { lengthToSize(); };
  maxFileSizeKb.changed = [this] { sizeToLength(); };
}

void RecorderRig::newFile() { recorder.newFile(view.baseText); }

void RecorderRig::progressTick() {
  recorder.progressTick({view.limitTicked, maxFileSizeKb.value()}, view.baseText);
}

void RecorderRig::captureReportedStopped() {
  view.timerEnabled = false;
  recorder.closeOnCaptureStop();
}

void RecorderRig::lengthToSize() {
  if (const auto size = fileSizeKb(maxFileLenSec.value(), recordedFormat(capture))) {
    maxFileSizeKb.setValue(*size);
  }
  gauge.setMaxValue(maxFileSizeKb.value());
}

void RecorderRig::sizeToLength() {
  if (const auto length = fileLengthSec(maxFileSizeKb.value(), recordedFormat(capture))) {
    maxFileLenSec.setValue(*length);
  }
  gauge.setMaxValue(maxFileSizeKb.value());
}

void RecorderRig::stream(int first, int buffers, int buffersPerTick) {
  for (int b = 0; b < buffers; ++b) {
    recorder.saveBuffer(numberedBuffer(first + b));
    if (buffersPerTick > 0 && (b + 1) % buffersPerTick == 0) {
      progressTick();
    }
  }
}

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
  if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV ||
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

std::optional<std::string> outputOfChild(const std::function<void(int out)> &work) {
  int out[2];
  if (pipe(out) != 0) {
    return std::nullopt;
  }
  const pid_t child = fork();
  if (child < 0) {
    close(out[0]);
    close(out[1]);
    return std::nullopt;
  }
  if (child == 0) {
    close(out[0]);
    work(out[1]);
    _exit(0);
  }
  close(out[1]);
  std::string output;
  char chunk[65536];
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) {
    output.append(chunk, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return output;
}

std::optional<std::string> runProgram(const std::vector<std::string> &argv) {
  return outputOfChild([&](int out) {
    dup2(out, STDOUT_FILENO);
    close(out);
    std::vector<char *> args;
    for (const auto &arg : argv) {
      args.push_back(const_cast<char *>(arg.c_str()));
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  });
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
