#pragma once

#include "analysis/array_run.h"
#include "gui/widgets/array_plan_widget.h"
#include "gui/widgets/array_response_widget.h"
#include "gui/widgets/array_trail.h"
#include "gui/widgets/repaint_throttle.h"
#include "gui/window/companion_window.h"

#include <optional>
#include <span>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace bs {

// The companion window of an array: each group's steered response round the circle beside a
// plan of the array with the bearings and fixes of the last 1, 5 or 15 minutes, fading with
// age, and the newest run in words. It keeps every run it is given while it is closed.
// Without an array it says how to give it one.
class ArrayWindow final : public CompanionWindow {
  Q_OBJECT

public:
  explicit ArrayWindow(QWidget *parent = nullptr);

  // The array the runs come from; none for a pair. Another array than the one shown starts
  // the runs afresh.
  void showArray(const ArrayGeometry *geometry);
  bool hasArray() const { return geometry_.has_value(); }
  // Thousandths; none when the threshold's text gives no value.
  void setThreshold(std::optional<double> threshold);
  // A run, with each group's steered response round the circle, or none (see
  // wantsResponses).
  void addRun(const ArrayRun &run, std::span<const std::vector<double>> responses);
  void clear();
  // Whether the next run's steered responses would be shown, and so are worth their search
  // round the circle: while the window is in sight, as often as it follows the runs.
  bool wantsResponses() const;

  const ArrayTrail &trail() const { return trail_; }
  // The spans the window offers, in minutes.
  static std::span<const int> spanChoices();

  void savePicture();
  // The picture Save as PNG writes: the plots and the newest run in words, as shown.
  QImage picture();

  // The newest run in words, or why there is none; the message shown instead of the plots
  // when there is no array.
  QString statusText() const;
  QString messageText() const;
  bool showsMessage() const;
  const ArrayResponseWidget &response() const { return *response_; }
  ArrayResponseWidget &response() { return *response_; }
  ArrayPlanWidget &plan() { return *plan_; }

private:
  // The displays follow the clock: the newest runs strongest, the oldest fading away.
  void refresh() override;
  PlanFrame currentFrame() const;
  void showWhatThereIs();

  ArrayTrail trail_;
  std::optional<ArrayGeometry> geometry_;
  std::optional<ArrayRun> newest_;
  double newestClockS_ = 0.0;
  // The newest responses and the directions of their run, which the response plots show
  // together while they are recent.
  std::vector<std::vector<double>> responses_;
  std::vector<GroupDirection> responseDirections_;
  std::optional<double> responsesClockS_;
  QStackedWidget *pages_ = nullptr;
  QLabel *message_ = nullptr;
  QWidget *view_ = nullptr;
  QLabel *title_ = nullptr;
  ArrayResponseWidget *response_ = nullptr;
  ArrayPlanWidget *plan_ = nullptr;
  QLabel *status_ = nullptr;
  QPushButton *fitButton_ = nullptr;
  QPushButton *saveButton_ = nullptr;
  RepaintThrottle runThrottle_;
};

// The newest run in words: each group's azimuth with its standard deviation, power and
// whether it was detected, and with groups the fix or why there is none.
QString arrayRunText(const ArrayGeometry &geometry, const ArrayRun &run);

} // namespace bs
