#pragma once

#include "gui/widgets/repaint_throttle.h"
#include "gui/window/controls.h"
#include "session/listening_session.h"

#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bs {

class ArrayWindow;
class BearingHistoryWindow;

// The displays of what the session measures: the lag plot, the delay and bearing boxes, the
// bearing scene and the lights, the level meters and the RMS and decibel boxes, the
// spectrogram, the spectrum and the band power; and the spectrogram's own controls.
class SessionView {
public:
  SessionView(Controls &controls, const ListeningSession &session);

  // Every run also goes to the bearing history.
  void keepRunsIn(BearingHistoryWindow *history) { history_ = history; }
  // The array's runs go to its window, which follows the session's array.
  void keepArrayRunsIn(ArrayWindow *array) { array_ = array; }
  void arrayDirected(const ArrayRun &run);
  // Says why the bearing went: a detection that gives none, an edit of the transducers, a
  // threshold no peak can pass.
  std::function<void(const QString &)> showMessage;

  void correlated(const CorrelationRun &run, const CorrelationInputs &inputs,
                  std::int64_t blockEndFrame);
  void detectionHoldEnded();
  void samplesTaken(std::span<const std::int16_t> samples);
  void levelsMetered(const std::array<double, 2> &rmsThousands);
  void bufferPassed(const StreamBuffer &buffer);
  void bandPowerUpdated(std::span<const double> edges, std::span<const double> power);
  // The settings changed: the bearing shown follows the transducers at once.
  void settingsChanged(const SessionSettings &settings);

  // The meters, the spectrum and the band power show nothing once their stream has stopped.
  void clearLiveDisplays();
  // The spectrum shows the live input again.
  void showLiveSpectrum();
  // The spectrogram takes the sound of a played file, or the live sound again.
  void showSoundOf(ChannelMode mode, std::int32_t rate);
  void showRateOf(std::int32_t rate);
  void clearBearing();
  // The lag plot, the delay, Got Trigger and the bearing show nothing: the sound shown holds
  // no delay (a file of one channel).
  void clearCorrelation();
  // The lag plot shows only the delays one distant source can give (with a margin), or
  // every delay of the block.
  void showReachableDelaysOnly(bool only);
  bool showsReachableDelaysOnly() const { return reachableOnly_; }
  // Mono input shows one meter and the spectrogram of both channels; stereo both meters and
  // the channel chosen under Display.
  void showInputMode(bool stereo);

private:
  void connectSpectrogramControls();
  // The RMS and decibel boxes show the levels metered last.
  void showLevels();
  // "live", or the name of the file playing.
  std::shared_ptr<const std::string> sourceOfRuns();
  void plotLags(std::span<const double> lagPlot, const CorrelationInputs &inputs);
  // Draws the bearing of the shown delay; false when the delay gives none.
  bool showBearing(double delayMs, const SessionSettings &settings);
  // The lag plot's delays at the block length and rate, before any run or when the block
  // changes, and its view of them.
  void showLagAxis(std::int32_t blockLength, std::int32_t rate);
  void applyLagView();
  void say(const QString &message) const;
  // The array window follows the session's array and threshold.
  void showArraySettings();

  Controls &c_;
  const ListeningSession &session_;
  BearingHistoryWindow *history_ = nullptr;
  ArrayWindow *array_ = nullptr;
  // Each group's steered response round the circle, kept from run to run.
  std::vector<std::vector<double>> responses_;
  std::shared_ptr<const std::string> source_;
  std::int32_t liveRate_ = 0;
  // The standard deviation of the shown detection's delay, and the Bearing box's own help.
  std::optional<double> shownDelaySdMs_;
  QString boxTip_;
  // The transducers the shown bearing was drawn for.
  TransducerSettings shownWith_;
  // The lag plot's x axis, kept from run to run.
  std::vector<double> delaysMs_;
  // The delays one distant source can give, in ms either side of 0; NaN when unknown.
  double reachMs_ = std::numeric_limits<double>::quiet_NaN();
  bool reachableOnly_ = false;
  // Whether a lag plot of a run is shown, and the threshold was one no peak passes.
  bool lagsShown_ = false;
  bool detectionImpossible_ = false;
  // Said once for a run of detections that give no bearing.
  bool noBearingSaid_ = false;
  // The levels of the latest buffer, which the boxes show at the next display frame: a
  // reading of every buffer would be set and painted far more often than it can be seen.
  std::array<double, 2> meteredRms_{};
  RepaintThrottle levelReadouts_;
};

} // namespace bs
