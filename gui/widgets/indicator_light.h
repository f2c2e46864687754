#pragma once

#include "gui/widgets/repaint_throttle.h"

#include <QWidget>

namespace bs {

// A labelled square light with the states "Off" and "On", shown at the next display frame.
// It only shows: a click on it does nothing.
class IndicatorLight final : public QWidget {
  Q_OBJECT

public:
  explicit IndicatorLight(const QString &label, QWidget *parent = nullptr);

  void setValue(bool lit);
  bool value() const { return lit_; }
  QString label() const { return label_; }
  // "On" or "Off".
  QString stateText() const;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QString label_;
  bool lit_ = false;
  bool paintedLit_ = false;
  RepaintThrottle repaint_;
};

} // namespace bs
