#pragma once

#include "analysis/bearing_history.h"
#include "gui/widgets/bearing_history_widget.h"
#include "gui/window/companion_window.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

class QLabel;

namespace bs {

// The companion window of the bearing history: the bearing-time display over the last 1, 5,
// 15 or 60 minutes, saved as a picture or as the rows of --analyze. It keeps every run it is
// given while it is closed.
class BearingHistoryWindow final : public CompanionWindow {
  Q_OBJECT

public:
  explicit BearingHistoryWindow(QWidget *parent = nullptr);

  // A correlation run as the window's analysis reported it, with the inputs it ran with, the
  // clock time of its block's end and where its sound came from.
  void record(const CorrelationRun &run, const CorrelationInputs &inputs,
              std::int64_t blockEndFrame, std::optional<UtcTime> utc,
              std::shared_ptr<const std::string> source);

  const BearingHistory &history() const { return history_; }
  // The spans the window offers, in minutes.
  static std::span<const int> spanChoices();

  void savePicture();
  void saveRows();
  // The runs and detections shown.
  QString statusText() const;
  const BearingHistoryWidget &display() const { return *display_; }

private:
  // The display follows the clock: the newest time stays at the top.
  void refresh() override;
  HistoryFrame currentFrame() const;

  BearingHistory history_;
  BearingHistoryWidget *display_ = nullptr;
  QLabel *status_ = nullptr;
};

} // namespace bs
