#include "app/headless_station.h"

#include "analysis/array_csv.h"
#include "base/count_text.h"
#include "base/file_output.h"
#include "base/number_text.h"
#include "base/rounding.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>

namespace bs {

HeadlessStation::HeadlessStation(const StationSettings &settings, CaptureDevice &device,
                                 std::FILE *out, std::FILE *err)
    : settings_(settings), out_(out), err_(err), rows_(settings, out),
      // Estimated plans are ready at once; measured ones would hold the first block up for
      // seconds of live sound and save little, the transforms being a small part of the work.
      session_(device, SessionParts{writer_, player_, nullptr}, *this,
               stationSessionSettings(settings), FftPlanning::Estimate) {
  rows_.setRate(settings.rate);
  if (settings.seconds) {
    // The shortest run still takes a buffer.
    framesWanted_ = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(roundHalfEven(*settings.seconds * settings.rate)));
  }
}

HeadlessStation::~HeadlessStation() {
  if (started_) {
    stop();
  }
}

bool HeadlessStation::start() {
  CaptureDevice &device = session_.device();
  if (!session_.start()) {
    std::fprintf(err_, "bearingscope: cannot capture from %s: %s\n", device.name().c_str(),
                 session_.startFault().c_str());
    return false;
  }
  started_ = true;
  std::fprintf(err_, "bearingscope: capturing from %s at %d samples/s\n", device.name().c_str(),
               device.sampleRate());
  if (settings_.header) {
    std::fputs(array() ? arrayCsvHeader(array()->grouped).c_str() : kCorrelationCsvHeader, out_);
  }
  flushRows();
  if (recording()) {
    session_.newFile();
    if (!session_.saving()) {
      outcome_ = Outcome::CannotWrite;
    }
  }
  return true;
}

int HeadlessStation::poll(int maxBuffers) {
  int taken = 0;
  while (taken < maxBuffers && outcome_ == Outcome::Running && session_.takeCaptured(1) == 1) {
    afterBuffer();
    ++taken;
  }
  return taken;
}

void HeadlessStation::afterBuffer() {
  session_.advance(soundTimePassed());
  if (runs() != rowsFlushed_) {
    rowsFlushed_ = runs();
    flushRows();
  }
  if (recording() && !session_.saving() && outcome_ == Outcome::Running) {
    outcome_ = Outcome::CannotWrite; // the recorder has said why
  }
  if (framesWanted_ > 0 && framesTaken() >= framesWanted_ && outcome_ == Outcome::Running) {
    outcome_ = Outcome::Done;
  }
}

std::chrono::nanoseconds HeadlessStation::soundTimePassed() {
  // The time of all the sound taken, rounded down, less what was passed before: the session's
  // periods then fall exactly where the sound's own frames put them.
  constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
  const std::int64_t frames = framesTaken();
  const std::int64_t rate = settings_.rate;
  const std::chrono::nanoseconds now(frames / rate * kNanosPerSecond +
                                     frames % rate * kNanosPerSecond / rate);
  const std::chrono::nanoseconds passed = now - soundTime_;
  soundTime_ = now;
  return passed;
}

void HeadlessStation::flushRows() {
  if (std::fflush(out_) != 0 || std::ferror(out_)) {
    if (outcome_ != Outcome::CannotWrite) {
      std::fprintf(err_, "bearingscope: cannot write the rows: %s\n",
                   streamReason(fileno(out_), errno).c_str());
    }
    outcome_ = Outcome::CannotWrite;
  }
}

void HeadlessStation::stop() {
  if (stopping_) {
    return;
  }
  stopping_ = true;
  session_.stop();
  flushRows();
  const double seconds = static_cast<double>(framesTaken()) / settings_.rate;
  std::fprintf(err_,
               "bearingscope: stopped after %s s of sound: %s, %s, %" PRIu64 " frames lost in %s\n",
               fixedText(seconds, 3).c_str(), summaryOfRuns().c_str(),
               countText(filesKept(), "file", "files").c_str(), framesLost_,
               countText(dropouts_, "dropout", "dropouts").c_str());
}

std::string HeadlessStation::summaryOfRuns() const {
  if (!array()) {
    return countText(runs(), "correlation run", "correlation runs") + ", " +
           countText(detections(), "detection", "detections");
  }
  return countText(runs(), "block", "blocks") + ", " +
         countText(detections(), "detection", "detections") +
         (array()->grouped ? ", " + countText(fixes(), "fix", "fixes") : std::string());
}

void HeadlessStation::correlated(const CorrelationRun &run, const CorrelationInputs & /*inputs*/,
                                 std::int64_t blockEndFrame) {
  // An array's station writes the array's rows; its first two channels' pair is not asked.
  if (!array()) {
    rows_.write(run, blockEndFrame, session_.utcOfFrame(blockEndFrame));
  }
}

void HeadlessStation::arrayDirected(const ArrayRun &run) {
  ++arrayRuns_;
  arrayDetections_ += std::count_if(run.directions.begin(), run.directions.end(),
                                    [](const GroupDirection &d) { return d.detected; });
  fixes_ += run.fix.position ? 1 : 0;
  // A full disk shows at the next flush, as a pair's rows do.
  std::fputs(arrayCsvRows(run, array()->grouped, settings_.rate).c_str(), out_);
}

void HeadlessStation::framesDropped(std::uint64_t atFrame, std::uint64_t frames) {
  ++dropouts_;
  framesLost_ += frames;
  std::fprintf(err_,
               "bearingscope: %" PRIu64 " frames lost at %s s of sound; silence put in "
               "their place\n",
               frames, fixedText(static_cast<double>(atFrame) / settings_.rate, 6).c_str());
}

void HeadlessStation::captureStopped(const std::string &reason) {
  if (!stopping_ && outcome_ == Outcome::Running) {
    std::fprintf(err_, "bearingscope: capture stopped: %s\n", reason.c_str());
    outcome_ = Outcome::CaptureLost;
  }
}

void HeadlessStation::fileStarted(const std::string &name) {
  ++filesStarted_;
  std::fprintf(err_, "bearingscope: recording to %s\n", name.c_str());
}

void HeadlessStation::emptyFileRemoved(const std::string &name) {
  ++filesRemoved_;
  std::fprintf(err_, "bearingscope: removed %s: no sound went into it\n", name.c_str());
}

void HeadlessStation::recordingError(const std::string &message) {
  std::fprintf(err_, "bearingscope: %s\n", message.c_str());
}

} // namespace bs
