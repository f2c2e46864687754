#include "session/listening_session.h"

#include "recording/file_limits.h"
#include "recording/file_naming.h"

#include <algorithm>

namespace bs {

namespace {

// Longest wait for the output to play out the end of a file: its queue holds a second.
constexpr std::chrono::milliseconds kOutputDrain{1500};
// How far the speakers may hold the file back behind the clock before the play goes on
// without them (a device that stopped taking sound).
constexpr std::int64_t kMostOutputLagSeconds = 5;
// The channels of the pair's chain: an array's first two.
constexpr std::size_t kPairChannels = 2;

} // namespace

// What the analysis and the recorder report, turned into the session's work and the
// listener's events.
class ListeningSession::Events final : public AnalysisListener,
                                       public ArrayRunListener,
                                       public RecordingObserver {
public:
  explicit Events(ListeningSession &session) : s_(session) {}

  CorrelationInputs correlationInputs() const override { return s_.correlationInputs(); }
  void correlated(const CorrelationRun &run, std::int64_t blockEndFrame) override {
    if (run.detected) {
      s_.shownDelayMs_ = run.delayMs;
      // Each detection holds the light for the whole time again.
      s_.detectionHold_.on = true;
      s_.detectionHold_.since = {};
    }
    s_.listener_.correlated(run, correlationInputs(), blockEndFrame);
  }
  void samplesTaken(std::span<const std::int16_t> samples) override {
    s_.listener_.samplesTaken(samples);
  }
  void levelsMetered(const std::array<double, 2> &rmsThousands) override {
    s_.listener_.levelsMetered(rmsThousands);
  }

  ArrayInputs arrayInputs() const override { return s_.arrayInputs(); }
  std::optional<UtcTime> utcOfFrame(std::int64_t frame) const override {
    return s_.utcOfFrame(frame);
  }
  void arrayDirected(const ArrayRun &run) override { s_.listener_.arrayDirected(run); }

  void fileStarted(const std::string &name) override { s_.listener_.fileStarted(name); }
  void savingSwitched(bool on) override {
    // The progress runs from the first file on until capture stops.
    if (on && !s_.recordingTimer_.on) {
      s_.recordingTimer_.on = true;
      s_.recordingTimer_.since = {};
    }
    s_.listener_.savingSwitched(on);
  }
  void recordingError(const std::string &message) override { s_.listener_.recordingError(message); }
  void emptyFileRemoved(const std::string &name) override { s_.listener_.emptyFileRemoved(name); }
  void stopSavingOffered(bool offered) override { s_.listener_.stopSavingOffered(offered); }
  void progress(const RecordingProgress &progress) override {
    s_.listener_.recordingProgress(progress);
  }

private:
  ListeningSession &s_;
};

bool ListeningSession::Timer::due(std::chrono::nanoseconds passed) {
  if (!on) {
    return false;
  }
  since += passed;
  if (since < period) {
    return false;
  }
  since = {};
  return true;
}

ListeningSession::ListeningSession(CaptureDevice &device, SessionParts parts,
                                   SessionListener &listener, const SessionSettings &settings,
                                   FftPlanning planning)
    : device_(&device), parts_(parts), listener_(listener),
      events_(std::make_unique<Events>(*this)), settings_(settings), dsp_(planning),
      spectrum_(settings.input.rate), planning_(planning), equalizer_(settings.input.rate),
      analysis_(dsp_, *events_), playback_(parts.player, analysis_) {
  for (std::size_t i = 0; i < bandGain_.size(); ++i) {
    bandSliders_[i] = &bandGain_[i];
    bandGain_[i].changed = [this, i] { bandGainChanged(i); };
  }
  makeLowBandSpectrum(settings_.input.rate);
  // The array is made before the device is taken, which then captures its channels.
  const std::optional<ArrayLayout> layout = settings_.array;
  settings_.array.reset();
  if (layout) {
    setArray(layout);
  }
  useDevice(device);
  analysis_.correlator().restartBlock(settings_.correlation.blockSize);
  equalizer_.setEnabled(settings_.bands.equalizer);
  meterWeightChanged();
  updateCorrelating();
  // The bands start with no filter, and then take the gains the settings give.
  const std::vector<std::int32_t> gains = settings_.bands.gainsDb;
  layOutBands(BandPreset::NoFilter);
  for (std::size_t band = 0; band < std::min(gains.size(), settings_.bands.gainsDb.size());
       ++band) {
    bandGain_[band].setValue(gains[band]);
  }
  made_ = true;
}

ListeningSession::~ListeningSession() {
  device_->captureStarted = nullptr;
  device_->captureStopped = nullptr;
  device_->framesDropped = nullptr;
}

// Settings.

void ListeningSession::changed() {
  // The listener hears of changes once the session is made.
  if (made_) {
    listener_.settingsChanged(settings_);
  }
}

void ListeningSession::setSpeedOfSound(std::optional<double> metresPerSecond) {
  settings_.unusable.speedOfSound = !metresPerSecond;
  if (metresPerSecond) {
    settings_.correlation.transducers.speedOfSound = *metresPerSecond;
  }
  followGeometry();
  changed();
}

void ListeningSession::setSeparation(std::optional<double> metres) {
  settings_.unusable.separation = !metres;
  if (metres) {
    settings_.correlation.transducers.separation = *metres;
  }
  followGeometry();
  changed();
}

void ListeningSession::setThreshold(std::optional<std::int16_t> threshold) {
  settings_.unusable.threshold = !threshold;
  if (threshold) {
    settings_.correlation.threshold = *threshold;
  }
  changed();
}

void ListeningSession::setReflect(bool reflect) {
  settings_.correlation.transducers.reflect = reflect;
  changed();
}

void ListeningSession::stepBlockSize(bool longer) {
  Correlator &correlator = analysis_.correlator();
  correlator.stepBlockSize(longer ? 1 : 0, longer ? 0 : 1);
  settings_.correlation.blockSize = correlator.blockLength();
  if (array_) {
    array_->restart(settings_.correlation.blockSize);
  }
  changed();
}

void ListeningSession::setWeighting(CrossWeighting weighting) {
  settings_.correlation.weighting = weighting;
  changed();
}

void ListeningSession::setSubsample(bool subsample) {
  settings_.correlation.subsample = subsample;
  changed();
}

void ListeningSession::setStereo(bool stereo) {
  settings_.stereo = stereo;
  updateCorrelating();
  changed();
}

void ListeningSession::setCorrelate(bool correlate) {
  settings_.correlate = correlate;
  updateCorrelating();
  changed();
}

void ListeningSession::updateCorrelating() {
  // A played file of one channel holds no delay: it is shown but not correlated.
  const bool monoFile = played_ && played_->oneChannel;
  analysis_.setCorrelating(settings_.stereo && settings_.correlate && !monoFile);
}

void ListeningSession::setFolder(const std::string &folder) {
  settings_.recording.folder = folder;
  changed();
}

void ListeningSession::setSizeLimitKb(std::int32_t kilobytes) {
  settings_.recording.sizeLimitKb = std::clamp(kilobytes, 0, kMaxFileSizeKb);
  recorder_->setLimit(recordingLimit());
  changed();
}

void ListeningSession::editSizeLimitKb(std::int32_t kilobytes) {
  // The two boxes follow each other until a value stays: a size that changes the length
  // shown comes back as the size of that whole number of seconds.
  const auto seconds = fileLengthSec(kilobytes, recordedFormat());
  if (seconds && std::min(*seconds, kMaxFileLengthSec) != fileSeconds()) {
    editFileSeconds(*seconds);
    return;
  }
  setSizeLimitKb(kilobytes);
}

void ListeningSession::editFileSeconds(std::int32_t seconds) {
  if (const auto size = fileSizeKb(std::clamp(seconds, 0, kMaxFileLengthSec), recordedFormat())) {
    setSizeLimitKb(*size);
  }
}

std::int32_t ListeningSession::fileSeconds() const {
  return std::min(fileLengthSec(settings_.recording.sizeLimitKb, recordedFormat()).value_or(0),
                  kMaxFileLengthSec);
}

void ListeningSession::setLimitOn(bool on) {
  settings_.recording.limitOn = on;
  recorder_->setLimit(recordingLimit());
  recorder_->limitClicked();
  changed();
}

void ListeningSession::setRate(std::int32_t rate) {
  settings_.input.rate = rate;
  device_->setSampleRate(rate);
  // The filters and the spectrum lines follow the rate of the sound they are given, and the
  // meters keep their averaging time in seconds.
  equalizer_.setSampleRate(rate);
  spectrum_.setSampleRate(rate);
  makeLowBandSpectrum(rate);
  meterWeightChanged();
  changed();
}

void ListeningSession::makeLowBandSpectrum(std::int32_t rate) {
  const std::int32_t length = lowBandSpectrumLength(rate, spectrum_.fftLength());
  if (length == 0) {
    lowBandSpectrum_.reset();
  } else if (!lowBandSpectrum_ || lowBandSpectrum_->fftLength() != length) {
    lowBandSpectrum_ = std::make_unique<FftSpectrum>(rate, length, planning_);
  } else {
    lowBandSpectrum_->setSampleRate(rate);
  }
}

void ListeningSession::setAveragingSeconds(std::int32_t seconds) {
  settings_.background.averagingSeconds = seconds;
  meterWeightChanged();
  changed();
}

void ListeningSession::meterWeightChanged() {
  analysis_.setMeterWeight(
      averagingCoefficient(settings_.background.averagingSeconds, spectrum_.sampleRate()));
}

void ListeningSession::setAfc(bool afc) {
  settings_.background.afc = afc;
  changed();
}

void ListeningSession::setUseHighPass(bool useHighPass) {
  settings_.background.useHighPass = useHighPass;
  layOutBands(BandPreset::HighPass);
}

void ListeningSession::setLowPassKhz(double khz) {
  settings_.bands.lowPassKhz = khz;
  changed();
}

void ListeningSession::setHighPassKhz(double khz) {
  settings_.bands.highPassKhz = khz;
  changed();
}

void ListeningSession::setBandGain(std::size_t band, std::int32_t gainDb) {
  if (band < bandGain_.size()) {
    bandGain_[band].setValue(gainDb);
  }
}

void ListeningSession::bandGainChanged(std::size_t band) {
  bandSliderChanged(equalizer_.filters(), static_cast<std::int32_t>(band), bandGain_[band].value());
  if (band < settings_.bands.gainsDb.size()) {
    settings_.bands.gainsDb[band] = bandGain_[band].value();
    changed();
  }
}

void ListeningSession::layOutBands(BandPreset preset) {
  const BandSettings &corners = settings_.bands;
  setupBands(bands_, static_cast<std::int16_t>(preset),
             BandControls{std::to_string(settings_.input.rate), corners.lowPassKhz,
                          corners.highPassKhz, equalizer_.filters(), bandSliders_});
  const auto bandsLaidOut = static_cast<std::size_t>(std::max(bands_.bandCount - 1, 0));
  settings_.bands.gainsDb.resize(bandsLaidOut);
  for (std::size_t band = 0; band < bandsLaidOut; ++band) {
    settings_.bands.gainsDb[band] = bandGain_[band].value();
  }
  changed();
}

void ListeningSession::resetBands() { resetFilter(bands_, bandSliders_); }

std::optional<std::string> ListeningSession::setArray(const std::optional<ArrayLayout> &layout) {
  if (layout == settings_.array && (array_ != nullptr) == layout.has_value()) {
    return std::nullopt;
  }
  if (device_->running()) {
    return std::string("capture is running; press Stop A/D and open the file again to listen "
                       "with another array");
  }
  std::unique_ptr<ArrayStreamAnalysis> analysis;
  if (layout) {
    auto geometry = makeArrayGeometry(*layout);
    if (const auto *fault = std::get_if<std::string>(&geometry)) {
      return "the array cannot work: " + *fault;
    }
    analysis =
        std::make_unique<ArrayStreamAnalysis>(std::get<ArrayGeometry>(std::move(geometry)),
                                              settings_.correlation.blockSize, planning_, *events_);
  }
  array_ = std::move(analysis);
  settings_.array = layout;
  // The pair's bearing is read from the first two transducers, as far apart as the array
  // places them.
  if (array_) {
    const ArrayGeometry &geometry = array_->geometry();
    settings_.correlation.transducers.separation =
        planeDistance(geometry.transducers[0], geometry.transducers[1]);
    settings_.unusable.separation = false;
  }
  followArray();
  changed();
  return std::nullopt;
}

void ListeningSession::followArray() {
  const auto channels =
      static_cast<std::int16_t>(array_ ? array_->geometry().channelCount() : kPairChannels);
  device_->setChannels(channels);
  equalizer_.setChannels(static_cast<std::size_t>(channels));
  followGeometry();
  // A new array hears its simulated source where it can tell it best: far beyond it, at the
  // azimuth a pair's simulated source starts at.
  if (SimulatedArrayScene *scene = device_->simulatedArrayScene(); scene && array_) {
    scene->setPath(simulatedSourcePath(array_->geometry(), defaults::kSimulatedAzimuthDeg, 0.0));
  }
}

void ListeningSession::setEqualizer(bool on) {
  equalizer_.setEnabled(on);
  settings_.bands.equalizer = equalizer_.enabled();
  changed();
}

std::vector<std::string> ListeningSession::apply(const OperatorSettings &file) {
  std::vector<std::string> notApplied;
  if (file.rate && *file.rate != settings_.input.rate) {
    if (device_->running()) {
      notApplied.push_back("rate: the digitizing rate stays " +
                           std::to_string(settings_.input.rate) +
                           " while capture runs; press Stop A/D and open the file again to "
                           "change it");
    } else {
      setRate(*file.rate);
      // The bands reach half the file's rate, as in a session started at it, so that the
      // gains it gives for them (below) all find their sliders.
      if (bandEdges(static_cast<double>(*file.rate / 2)).size() != bands_.edges.size()) {
        layOutBands(BandPreset::NoFilter);
      }
    }
  }
  OperatorSettings values = file;
  values.rate.reset();
  values.device.reset();
  values.array.reset();
  if (file.array) {
    if (auto fault = setArray(file.array)) {
      notApplied.push_back("array: " + *fault);
    }
  }
  const std::int32_t blockBefore = settings_.correlation.blockSize;
  const bool limitBefore = settings_.recording.limitOn;
  const bool highPassBefore = settings_.background.useHighPass;
  takeFileValues(values, settings_);
  followGeometry();
  if (settings_.correlation.blockSize != blockBefore) {
    analysis_.correlator().restartBlock(settings_.correlation.blockSize);
    if (array_) {
      array_->restart(settings_.correlation.blockSize);
    }
  }
  if (settings_.recording.limitOn != limitBefore) {
    // As a click on the box would: the count starts again.
    recorder_->limitClicked();
  }
  recorder_->setLimit(recordingLimit());
  meterWeightChanged();
  // Use High Pass lays the bands out, so the gains come after it.
  if (file.useHighPass && *file.useHighPass != highPassBefore) {
    setUseHighPass(*file.useHighPass);
  }
  if (file.bandGainsDb) {
    const std::vector<std::int32_t> &gains = *file.bandGainsDb;
    const std::size_t bands = settings_.bands.gainsDb.size();
    for (std::size_t band = 0; band < std::min(gains.size(), bands); ++band) {
      setBandGain(band, gains[band]);
    }
    if (gains.size() > bands) {
      notApplied.push_back("gains_db: the file gives " + std::to_string(gains.size()) +
                           " band gains, the window has " + std::to_string(bands) +
                           " bands at its digitizing rate; the last " +
                           std::to_string(gains.size() - bands) + " are left out");
    }
  }
  if (file.equalizer) {
    setEqualizer(*file.equalizer);
  }
  changed();
  return notApplied;
}

// Capture.

void ListeningSession::useDevice(CaptureDevice &device) {
  if (device_ != &device) {
    stop();
    device_->captureStarted = nullptr;
    device_->captureStopped = nullptr;
    device_->framesDropped = nullptr;
  }
  device_ = &device;
  device_->setSampleRate(settings_.input.rate);
  device_->captureStarted = [this] { listener_.captureStarted(); };
  device_->captureStopped = [this] {
    recordingTimer_.on = false;
    recorder_->closeOnCaptureStop();
    listener_.captureStopped(stoppingOnRequest_ ? std::string() : device_->lastError());
    stoppingOnRequest_ = false;
  };
  // Frames the session could not take in time come into the recording as silence at their
  // place; the recorder notes where beside the file.
  device_->framesDropped = [this](std::uint64_t atFrame, std::uint64_t frames) {
    listener_.framesDropped(atFrame, frames);
    recorder_->framesDropped(atFrame, frames);
  };
  recorder_ = std::make_unique<Recorder>(device, parts_.writer, *events_);
  followArray();
  if (device_->simulatedScene() == nullptr) {
    settings_.input.device = device_->name();
  } else {
    settings_.input.device.reset();
  }
  changed();
}

void ListeningSession::followGeometry() {
  // The simulated scene has the geometry the settings give, so that its source can be
  // located whatever the transducers are set to.
  const TransducerSettings &transducers = settings_.correlation.transducers;
  if (SimulatedScene *scene = device_->simulatedScene()) {
    scene->setGeometry(transducers.separation, transducers.speedOfSound);
  }
  if (SimulatedArrayScene *scene = device_->simulatedArrayScene()) {
    scene->setArray(array_ ? array_->geometry().transducers : std::vector<PlanePoint>{},
                    transducers.speedOfSound);
  }
}

bool ListeningSession::start() {
  startFault_.clear();
  // A device that cannot give the array's channels would leave it without a run, unnoticed.
  if (array_ && static_cast<std::size_t>(device_->channels()) != arrayChannels()) {
    startFault_ = "it gives " + std::to_string(device_->channels()) +
                  " channels and the array needs " + std::to_string(arrayChannels()) +
                  ", one per transducer";
    return false;
  }
  followGeometry();
  stoppingOnRequest_ = false;
  // Sound after a pause in capture is timed afresh.
  liveClock_.clear();
  device_->start();
  return device_->running();
}

std::string ListeningSession::startFault() const {
  return startFault_.empty() ? device_->lastError() : startFault_;
}

void ListeningSession::stop() {
  stoppingOnRequest_ = true;
  device_->stop();
  recorder_->closeOnCaptureStop();
  stoppingOnRequest_ = false;
}

void ListeningSession::shutDown() {
  if (played_) {
    parts_.player.stop();
    if (parts_.output != nullptr) {
      parts_.output->close();
    }
    played_.reset();
  }
  stoppingOnRequest_ = true;
  recorder_->closeOnWindowClose();
  device_->stop();
  stoppingOnRequest_ = false;
}

int ListeningSession::takeCaptured(int maxBuffers) {
  int taken = 0;
  while (taken < maxBuffers && device_->running() && device_->nextBuffer(captureBuffer_)) {
    push(captureBuffer_);
    ++taken;
  }
  return taken;
}

StreamBuffer &ListeningSession::pairOf(StreamBuffer &buffer) {
  const auto channels = static_cast<std::size_t>(device_->waveFormat().channels);
  if (channels <= kPairChannels) {
    return buffer;
  }
  const std::span<const std::int16_t> samples = buffer.samples();
  const std::size_t frames = samples.size() / channels;
  pairBuffer_.resize(frames * kPairChannels * sizeof(std::int16_t));
  const std::span<std::int16_t> pair = pairBuffer_.samples();
  for (std::size_t f = 0; f < frames; ++f) {
    pair[2 * f] = samples[f * channels];
    pair[2 * f + 1] = samples[f * channels + 1];
  }
  return pairBuffer_;
}

void ListeningSession::push(StreamBuffer &buffer) {
  const std::int64_t framesBefore = liveFrames_;
  const WaveFormat format = device_->waveFormat();
  liveFrames_ += static_cast<std::int64_t>(buffer.byteCount()) /
                 std::max<std::int64_t>(format.bytesPerFrame(), 1);
  liveClock_.taken(liveFrames_, format.sampleRate, utcNow());
  // The pair's chain takes the first two channels of an array's; the array, the equalizer
  // and the recorder take them all.
  if (!played_) {
    const StreamBuffer &captured = pairOf(buffer);
    spectrum_.feed(captured);
    if (lowBandSpectrum_) {
      lowBandSpectrum_->feed(captured);
    }
  }
  equalizer_.process(buffer);
  // Only buffers that hold data are recorded and analysed.
  if (!buffer.empty() && recorder_->saving()) {
    recorder_->saveBuffer(buffer);
  }
  // While a file plays, live buffers are equalized and recorded as always but not analysed,
  // so that the two streams never meet in one correlation block.
  if (played_) {
    return;
  }
  StreamBuffer &pair = pairOf(buffer);
  if (!buffer.empty()) {
    analysis_.take(pair, framesBefore);
    if (array_ && static_cast<std::size_t>(format.channels) == arrayChannels()) {
      array_->take(buffer.samples(), arrayChannels(), framesBefore);
    }
  }
  listener_.bufferPassed(pair);
  const std::optional<SpectrumLines> lowBandLines =
      lowBandSpectrum_ ? std::optional(lowBandSpectrum_->lines()) : std::nullopt;
  const std::size_t points =
      bandPower_.update(bands_, settings_.background.averagingSeconds, spectrum_.lines(),
                        lowBandLines ? &*lowBandLines : nullptr);
  listener_.bandPowerUpdated(std::span<const double>(bands_.edges).first(points),
                             std::span<const double>(bands_.power).first(points));
}

std::optional<UtcTime> ListeningSession::utcOfFrame(std::int64_t frame) const {
  if (played_) {
    const std::optional<UtcTime> start = playback_.startUtc();
    return start ? std::optional(utcAfterFrames(*start, frame, played_->rate)) : std::nullopt;
  }
  return liveClock_.utcOfFrame(frame);
}

// Recording.

WaveFormat ListeningSession::recordedFormat() const { return bs::recordedFormat(*device_); }

std::string ListeningSession::baseText() const {
  // Base File Dir names a folder, with or without its trailing separator.
  return folderBaseText(settings_.recording.folder);
}

RecordingLimit ListeningSession::recordingLimit() const {
  return {settings_.recording.limitOn, settings_.recording.sizeLimitKb};
}

void ListeningSession::newFile() {
  // The limit holds from the file's first buffer, before any progress tick.
  recorder_->setLimit(recordingLimit());
  recorder_->newFile(baseText());
}

void ListeningSession::stopSaving() { recorder_->stopSaving(); }

// Playback.

std::int32_t ListeningSession::soundRate() const {
  return played_ ? played_->rate : settings_.input.rate;
}

std::optional<std::string> ListeningSession::play(const std::string &path) {
  fileRead_ = false;
  if (parts_.output != nullptr) {
    parts_.output->close();
  }
  // An array hears a played file on every channel, as it hears the live sound.
  parts_.player.keepAllChannels(array_ != nullptr);
  if (!playback_.start(path)) {
    const std::string fault = parts_.player.lastError();
    if (played_) {
      endPlayback({}, true);
    }
    return fault;
  }
  WavePlayer &player = parts_.player;
  PlayedFile played{path,
                    player.sampleRate(),
                    player.mode() == ChannelMode::Mono,
                    player.lengthFrames(),
                    {},
                    player.channels(),
                    {}};
  if (array_ && static_cast<std::size_t>(played.channels) < arrayChannels()) {
    played.notArrayed = "the array needs " + std::to_string(arrayChannels()) +
                        " channels and the file has " + std::to_string(played.channels);
  }
  if (parts_.output == nullptr) {
    played.notHeard = "no output";
  } else if (!parts_.output->open(played.rate, played.notHeard)) {
    // notHeard holds the reason.
  }
  played_ = played;
  restartAnalysis();
  playClock_ = {};
  lastBufferFrames_ = 0;
  return std::nullopt;
}

void ListeningSession::restartAnalysis() {
  // A played file takes the analysis, or gives it back to the live sound; either way the
  // correlation block starts empty.
  analysis_.correlator().restartBlock(analysis_.correlator().blockLength());
  if (array_) {
    array_->restart(array_->blockSize());
  }
  updateCorrelating();
}

void ListeningSession::stopPlaying() {
  if (played_) {
    endPlayback({}, true);
  }
}

void ListeningSession::endPlayback(const std::string &fault, bool requested) {
  fileRead_ = false;
  parts_.player.stop();
  if (parts_.output != nullptr) {
    parts_.output->close();
  }
  played_.reset();
  restartAnalysis();
  listener_.playbackEnded(fault, requested);
}

void ListeningSession::deliverPlayback(std::chrono::nanoseconds passed) {
  playClock_ += passed;
  SoundOutput *output = parts_.output;
  if (fileRead_) {
    // The output plays out what it was given before the play ends, rather than lose its last
    // fraction of a second.
    if (output == nullptr || output->drained() || playClock_ > outputDeadline_) {
      if (output != nullptr) {
        output->finish();
      }
      endPlayback(endFault_, false);
    }
    return;
  }
  // Buffers go out at the pace of the time that passed since the start.
  const std::int64_t due = playClock_.count() * played_->rate / 1'000'000'000;
  const bool arrayed = array_ && played_->notArrayed.empty();
  const auto heard = [this, output, arrayed](const StreamBuffer &buffer) {
    if (output != nullptr) {
      output->write(buffer.samples());
    }
    if (arrayed) {
      const std::span<const std::int16_t> frames = parts_.player.allChannels();
      const auto channels = static_cast<std::size_t>(parts_.player.channels());
      array_->take(frames, channels,
                   playback_.framesPlayed() - static_cast<std::int64_t>(frames.size() / channels));
    }
  };
  while (playback_.framesPlayed() < due) {
    if (outputIsBehind(due)) {
      break;
    }
    const std::int64_t before = playback_.framesPlayed();
    if (!playback_.playNext(heard)) {
      endFault_ = parts_.player.lastError();
      fileRead_ = true;
      outputDeadline_ = playClock_ + kOutputDrain;
      listener_.playbackAdvanced(playback_.framesPlayed());
      deliverPlayback({});
      return;
    }
    lastBufferFrames_ = playback_.framesPlayed() - before;
  }
  listener_.playbackAdvanced(playback_.framesPlayed());
}

bool ListeningSession::outputIsBehind(std::int64_t due) const {
  // The speakers set the pace when they fall behind the clock (a loaded machine, a device
  // slower than its rate): a buffer waits for room rather than be left out of what is heard.
  // A device that stopped taking sound does not hold the analysis for long.
  if (parts_.output == nullptr || !played_->notHeard.empty()) {
    return false;
  }
  const bool roomForABuffer =
      parts_.output->framesFree() >= static_cast<std::size_t>(lastBufferFrames_);
  const bool farBehind = due - playback_.framesPlayed() > kMostOutputLagSeconds * played_->rate;
  return !roomForABuffer && !farBehind;
}

// Time.

void ListeningSession::advance(std::chrono::nanoseconds passed) {
  if (recordingTimer_.due(passed)) {
    recordingTick();
  }
  if (backgroundTimer_.due(passed)) {
    backgroundTick();
  }
  if (detectionHold_.due(passed)) {
    detectionHold_.on = false;
    listener_.detectionHoldEnded();
  }
  if (played_) {
    deliverPlayback(passed);
  }
}

void ListeningSession::recordingTick() {
  // Shows the count and rolls over at the limit, to a file named from the base text.
  recorder_->progressTick(recordingLimit(), baseText());
}

void ListeningSession::backgroundTick() {
  // With AFC on, each band is cut in proportion to its averaged power.
  const BackgroundSettings &background = settings_.background;
  backgroundSubtractionTick(
      bands_,
      BackgroundSubtraction{background.afc, background.useHighPass, settings_.bands.highPassKhz},
      bandSliders_);
}

CorrelationInputs ListeningSession::correlationInputs() const {
  const CorrelationSettings &correlation = settings_.correlation;
  const UnusableTexts &unusable = settings_.unusable;
  CorrelationInputs inputs;
  if (!unusable.threshold) {
    inputs.threshold = correlation.threshold;
  }
  if (!unusable.speedOfSound) {
    inputs.speedOfSound = correlation.transducers.speedOfSound;
  }
  if (!unusable.separation) {
    inputs.separation = correlation.transducers.separation;
  }
  inputs.reflect = correlation.transducers.reflect;
  inputs.weighting = correlation.weighting;
  inputs.subsample = correlation.subsample;
  inputs.rate = soundRate();
  return inputs;
}

ArrayInputs ListeningSession::arrayInputs() const {
  const UnusableTexts &unusable = settings_.unusable;
  ArrayInputs inputs;
  inputs.threshold = unusable.threshold || unusable.speedOfSound ? defaults::kHighestThreshold
                                                                 : settings_.correlation.threshold;
  inputs.speedOfSound = settings_.correlation.transducers.speedOfSound;
  inputs.rate = soundRate();
  return inputs;
}

void ListeningSession::steeredResponse(std::size_t group, std::span<double> power) const {
  if (array_ && group < array_->geometry().groups.size()) {
    array_->direction().steeredResponse(group, power);
  } else {
    std::fill(power.begin(), power.end(), 0.0);
  }
}

} // namespace bs
