#pragma once

#include <QPushButton>

namespace bs {

// A command button whose caption wraps onto a second line when it does not fit on one, as
// the window's small buttons need ("Start SAVIMG" in 57 pixels).
class WrappingButton final : public QPushButton {
  Q_OBJECT

public:
  explicit WrappingButton(const QString &caption, QWidget *parent = nullptr);

  static constexpr double kSmallestFit = 0.7;

protected:
  void paintEvent(QPaintEvent *event) override;
};

} // namespace bs
