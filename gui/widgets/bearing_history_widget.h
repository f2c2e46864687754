#pragma once

#include "analysis/bearing_history.h"
#include "gui/widgets/bearing_history_picture.h"

#include <QImage>
#include <QWidget>

namespace bs {

// The bearing-time display of a history: what paintBearingHistory draws, in the widget's
// palette, for the frame it is given.
class BearingHistoryWidget final : public QWidget {
  Q_OBJECT

public:
  explicit BearingHistoryWidget(const BearingHistory &history, QWidget *parent = nullptr);

  void setFrame(const HistoryFrame &frame);
  const HistoryFrame &frame() const { return frame_; }
  // The picture as the widget shows it, at its size.
  QImage picture() const;

  QSize sizeHint() const override { return {620, 600}; }
  QSize minimumSizeHint() const override { return {360, 280}; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  const BearingHistory &history_;
  HistoryFrame frame_;
  // Drawn again at every refresh; what stays is kept. The picture is taken as shown.
  mutable HistoryPictureCache cache_;
};

} // namespace bs
