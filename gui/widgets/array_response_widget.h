#pragma once

#include "analysis/array_direction.h"
#include "analysis/array_geometry.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace bs {

// The steered response round the circle is shown in this many parts, a degree each.
inline constexpr std::size_t kResponseParts = 360;

// The steered response of each group round the circle, as a polar plot per group side by
// side (all of them at once, so that groups can be compared at a glance; an array has four
// at most): compass directions with north up and degrees, the power out from the centre in
// thousandths with the threshold as a dashed circle, the newest azimuth as a line with its
// standard deviation as a shaded wedge, and for a group on one line its mirror image behind
// the line, faint. The reading under the pointer gives the azimuth and the power there.
class ArrayResponseWidget final : public QWidget {
  Q_OBJECT

public:
  explicit ArrayResponseWidget(QWidget *parent = nullptr);

  void setArray(const ArrayGeometry &geometry);
  // Thousandths; none when the threshold's text gives no value.
  void setThreshold(std::optional<double> threshold);
  // The newest run's directions and each group's response (element i from azimuth i to
  // i + 1 times 360 / size()); a group without one shows its direction alone.
  void showRun(std::span<const GroupDirection> directions,
               std::span<const std::vector<double>> responses);
  void clearRun();

  // A group's plot: its centre and the radius of 1000 thousandths, in the widget's pixels.
  struct Dial {
    QPointF centre;
    double radius = 0.0;
  };
  Dial dialOf(std::size_t group) const;
  QString readoutAt(QPointF pixel) const;
  // The picture as the widget shows it, at its size.
  QImage picture() const;

  QSize sizeHint() const override { return {420, 460}; }
  QSize minimumSizeHint() const override { return {220, 240}; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  struct Group {
    QString title;
    bool onOneLine = false;
    double facingDeg = 0.0;
    std::optional<GroupDirection> direction;
    std::vector<double> response;
  };
  struct Cell {
    QRectF title;
    QRectF reading;
    Dial dial;
  };

  std::vector<Cell> cells() const;
  void paint(QPainter &painter) const;
  void paintGroup(QPainter &painter, const Group &group, const Cell &cell) const;

  std::vector<Group> groups_;
  bool grouped_ = false;
  std::optional<double> threshold_;
  std::optional<QPointF> pointer_;
};

} // namespace bs
