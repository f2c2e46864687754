#pragma once

#include "analysis/scene.h"

#include <QWidget>

#include <span>
#include <vector>

namespace bs {

// The picture area of the bearing: straight lines given in twips of its own coordinates on
// the palette's ground (white on a light desktop), black lines drawn in the palette's text
// colour so they stay visible on a dark one. The lines are kept, so they are drawn again
// on every repaint until they are cleared; what lies beyond the edges is cut off. When the
// scene is resized (the window zoomed) they are drawn scaled with it, and lines() keeps
// them as given. Child widgets placed on it (the transducer marks, labels) stay above the
// lines.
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
  // The scene's size when the lines were given.
  QSize givenAt_;
};

// The colour of a scene line: red in the low byte, then green, then blue.
QColor sceneColour(std::uint32_t rgb);

} // namespace bs
