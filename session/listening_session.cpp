#include "session/listening_session.h"

namespace bs {

ListeningSession::ListeningSession(CaptureDevice &device, WaveWriter &writer,
                                   RecordingObserver &recording, SessionListener &listener,
                                   std::int32_t rate, FftPlanning planning)
    : device_(&device), writer_(writer), recordingObserver_(recording), listener_(listener),
      dsp_(planning), spectrum_(rate), equalizer_(rate), analysis_(dsp_, listener),
      bandPower_(spectrum_), averagingSeconds_(defaults::kAveragingSeconds) {
  useDevice(device);
  for (std::size_t i = 0; i < bandGain_.size(); ++i) {
    bandSliders_[i] = &bandGain_[i];
    bandGain_[i].changed = [this, i] {
      bandSliderChanged(equalizer_.filters(), static_cast<std::int32_t>(i), bandGain_[i].value());
    };
  }
  meterWeightChanged();
}

ListeningSession::~ListeningSession() = default;

void ListeningSession::useDevice(CaptureDevice &device) {
  device_ = &device;
  recorder_ = std::make_unique<Recorder>(device, writer_, recordingObserver_);
}

void ListeningSession::push(StreamBuffer &buffer) {
  const std::int64_t framesBefore = liveFrames_;
  liveFrames_ += static_cast<std::int64_t>(buffer.byteCount()) /
                 std::max<std::int64_t>(device_->waveFormat().bytesPerFrame(), 1);
  if (!filePlaying_) {
    spectrum_.feed(buffer);
  }
  equalizer_.process(buffer);
  // Only buffers that hold data are recorded and analysed.
  if (!buffer.empty() && recorder_->saving()) {
    recorder_->saveBuffer(buffer);
  }
  if (filePlaying_) {
    return;
  }
  if (!buffer.empty()) {
    analysis_.take(buffer, framesBefore);
  }
  listener_.bufferPassed(buffer);
  const std::size_t points = bandPower_.update(bands_, averagingSeconds_);
  listener_.bandPowerUpdated(std::span<const double>(bands_.edges).first(points),
                             std::span<const double>(bands_.power).first(points));
}

void ListeningSession::setFilePlaying(bool playing) {
  filePlaying_ = playing;
  analysis_.correlator().restartBlock(analysis_.correlator().blockLength());
}

void ListeningSession::setSampleRate(std::int32_t rate) {
  // The filters and the spectrum lines follow the rate of the sound they are given, and the
  // meters keep their averaging time in seconds.
  equalizer_.setSampleRate(rate);
  spectrum_.setSampleRate(rate);
  meterWeightChanged();
}

void ListeningSession::setAveragingSeconds(std::int32_t seconds) {
  averagingSeconds_ = seconds;
  meterWeightChanged();
}

void ListeningSession::meterWeightChanged() {
  analysis_.setMeterWeight(averagingCoefficient(averagingSeconds_, spectrum_.sampleRate()));
}

bool ListeningSession::layOutBands(std::int16_t presetCode, std::string_view rateText,
                                   double lowPassKhz, double highPassKhz) {
  return setupBands(
      bands_, presetCode,
      BandControls{rateText, lowPassKhz, highPassKhz, equalizer_.filters(), bandSliders_});
}

bool ListeningSession::toggleEqualizer() {
  equalizer_.setEnabled(!equalizer_.enabled());
  return equalizer_.enabled();
}

void ListeningSession::backgroundTick(const BackgroundSubtraction &settings) {
  backgroundSubtractionTick(bands_, settings, bandSliders_);
}

} // namespace bs
