#include "app/headless_station.h"

#include "base/rounding.h"
#include "recording/file_limits.h"
#include "recording/file_naming.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>

namespace bs {

namespace {

// The window's timers tick on the clock; here they tick on the sound taken, so a device that
// delivers faster than real time rolls over and subtracts at the same places.
bool periodTaken(std::int64_t frames, std::int32_t periodMs, std::int32_t rate) {
  return frames * 1000 >= static_cast<std::int64_t>(rate) * periodMs;
}

} // namespace

HeadlessStation::HeadlessStation(const StationSettings &settings, CaptureDevice &device,
                                 std::FILE *out, std::FILE *err)
    : settings_(settings), device_(device), out_(out), err_(err),
      baseText_(folderBaseText(settings.recordFolder)), limit_{settings.limitKb.has_value(),
                                                               std::clamp(
                                                                   settings.limitKb.value_or(0), 0,
                                                                   kMaxFileSizeKb)},
      rows_(settings, out),
      // Estimated plans are ready at once; measured ones would hold the first block up for
      // seconds of live sound and save little, the transforms being a small part of the work.
      session_(device_, writer_, *this, *this, settings.rate, FftPlanning::Estimate) {
  device_.setSampleRate(settings.rate);
  rows_.setRate(settings.rate);
  if (settings.seconds) {
    // The shortest run still takes a buffer.
    framesWanted_ = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(roundHalfEven(*settings.seconds * settings.rate)));
  }
  // The bands are laid out flat, as the window opens with them.
  session_.layOutBands(static_cast<std::int16_t>(BandPreset::NoFilter),
                       std::to_string(settings.rate), 0.0, 0.0);
  session_.analysis().correlator().restartBlock(settings.blockSize);
  session_.analysis().setCorrelating(true);
  device_.framesDropped = [this](std::uint64_t atFrame, std::uint64_t frames) {
    onFramesDropped(atFrame, frames);
  };
  device_.captureStopped = [this] { onCaptureStopped(); };
}

HeadlessStation::~HeadlessStation() {
  if (started_) {
    stop();
  }
  device_.framesDropped = nullptr;
  device_.captureStopped = nullptr;
}

bool HeadlessStation::start() {
  device_.start();
  if (!device_.running()) {
    std::fprintf(err_, "bearingscope: cannot capture from %s: %s\n", device_.name().c_str(),
                 device_.lastError().c_str());
    return false;
  }
  started_ = true;
  std::fprintf(err_, "bearingscope: capturing from %s at %d samples/s\n", device_.name().c_str(),
               device_.sampleRate());
  std::fputs(kCorrelationCsvHeader, out_);
  flushRows();
  if (recording()) {
    session_.recorder().newFile(baseText_);
    if (!session_.recorder().saving()) {
      outcome_ = Outcome::CannotWrite;
    }
  }
  return true;
}

int HeadlessStation::poll(int maxBuffers) {
  int taken = 0;
  while (taken < maxBuffers && outcome_ == Outcome::Running && device_.nextBuffer(buffer_)) {
    take(buffer_);
    ++taken;
  }
  return taken;
}

void HeadlessStation::take(StreamBuffer &buffer) {
  session_.push(buffer);
  runTimers();
  if (runs() != rowsFlushed_) {
    rowsFlushed_ = runs();
    flushRows();
  }
  if (recording() && !session_.recorder().saving() && outcome_ == Outcome::Running) {
    outcome_ = Outcome::CannotWrite; // the recorder has said why
  }
  if (framesWanted_ > 0 && framesTaken() >= framesWanted_ && outcome_ == Outcome::Running) {
    outcome_ = Outcome::Done;
  }
}

// The window's timers, ticking on the sound taken rather than on the clock.
void HeadlessStation::runTimers() {
  if (writeTimerOn_ && periodTaken(framesTaken() - framesAtLastTick_,
                                   defaults::kRecordingProgressMs, settings_.rate)) {
    framesAtLastTick_ = framesTaken();
    session_.recordingTick(limit_, baseText_);
  }
  if (periodTaken(framesTaken() - framesAtLastSubtraction_, defaults::kBackgroundSubtractionMs,
                  settings_.rate)) {
    framesAtLastSubtraction_ = framesTaken();
    session_.backgroundTick(BackgroundSubtraction{settings_.afc, false, 0.0});
  }
}

void HeadlessStation::flushRows() {
  if (std::fflush(out_) != 0 || std::ferror(out_)) {
    if (outcome_ != Outcome::CannotWrite) {
      std::fprintf(err_, "bearingscope: cannot write the rows: %s\n", std::strerror(errno));
    }
    outcome_ = Outcome::CannotWrite;
  }
}

void HeadlessStation::stop() {
  if (stopping_) {
    return;
  }
  stopping_ = true;
  // As "Stop A/D": the device first, then the file.
  device_.stop();
  session_.recorder().closeOnCaptureStop();
  flushRows();
  const double seconds = static_cast<double>(framesTaken()) / settings_.rate;
  std::fprintf(err_,
               "bearingscope: stopped after %.3f s of sound: %lld correlation runs, %lld "
               "detections, %lld files, %" PRIu64 " frames lost in %lld dropouts\n",
               seconds, static_cast<long long>(runs()), static_cast<long long>(detections()),
               static_cast<long long>(filesStarted_), framesLost_,
               static_cast<long long>(dropouts_));
}

void HeadlessStation::onFramesDropped(std::uint64_t atFrame, std::uint64_t frames) {
  ++dropouts_;
  framesLost_ += frames;
  std::fprintf(err_,
               "bearingscope: %" PRIu64 " frames lost at %.6f s of sound; silence put in "
               "their place\n",
               frames, static_cast<double>(atFrame) / settings_.rate);
  session_.recorder().framesDropped(atFrame, frames);
}

void HeadlessStation::onCaptureStopped() {
  writeTimerOn_ = false;
  session_.recorder().closeOnCaptureStop();
  if (!stopping_ && outcome_ == Outcome::Running) {
    std::fprintf(err_, "bearingscope: capture stopped: %s\n", device_.lastError().c_str());
    outcome_ = Outcome::CaptureLost;
  }
}

void HeadlessStation::fileStarted(const std::string &name) {
  ++filesStarted_;
  std::fprintf(err_, "bearingscope: recording to %s\n", name.c_str());
}

void HeadlessStation::savingSwitched(bool on) {
  // As the window's progress timer: it runs from the first file on until capture stops.
  if (on) {
    writeTimerOn_ = true;
  }
}

void HeadlessStation::recordingError(const std::string &message) {
  std::fprintf(err_, "bearingscope: %s\n", message.c_str());
}

} // namespace bs
