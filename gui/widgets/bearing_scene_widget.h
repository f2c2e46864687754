#pragma once

#include "analysis/scene.h"

#include <QWidget>

#include <span>
#include <vector>

namespace bs {

// The picture area of the bearing: a white ground with straight lines given in twips of
// its own coordinates. The lines are kept, so they are drawn again on every repaint until
// they are cleared; what lies beyond the edges is cut off. Child widgets placed on it (the
// transducer marks, labels) stay above the lines.
class BearingSceneWidget final : public QWidget {
  Q_OBJECT

public:
  explicit BearingSceneWidget(QWidget *parent = nullptr);

  void clearLines();
  void addLine(const SceneLine &line);
  // In place of what was drawn before.
  void setLines(std::span<const SceneLine> lines);
  const std::vector<SceneLine> &lines() const { return lines_; }

  // The outer height and width in twips.
  double heightTwips() const;
  double widthTwips() const;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  std::vector<SceneLine> lines_;
};

// The colour of a scene line: red in the low byte, then green, then blue.
QColor sceneColour(std::uint32_t rgb);

} // namespace bs
