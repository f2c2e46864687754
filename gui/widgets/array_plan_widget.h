#pragma once

#include "gui/widgets/array_plan_picture.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace bs {

// The plan of an array: what paintArrayPlan draws of a trail, in the widget's palette, with
// the reading under the pointer. It fits the array and the fixes in the frame until the
// operator zooms (the wheel, about the pointer) or pans (dragging); a double click, or
// resetView(), fits it again.
//
// A plan of many runs takes a while to draw, so its ground layer is kept and drawn again
// only when the fading has moved on a step (kFadeSteps to a frame), the view, the array or
// the palette changed or the trail was cleared; the runs that came since go over it.
class ArrayPlanWidget final : public QWidget {
  Q_OBJECT

public:
  static constexpr int kFadeSteps = 60;

  explicit ArrayPlanWidget(const ArrayTrail &trail, QWidget *parent = nullptr);

  // A copy of the array is kept; an array other than the one shown fits the view again.
  void setArray(const ArrayGeometry &geometry);
  void setFrame(const PlanFrame &frame);
  const PlanFrame &frame() const { return frame_; }
  void resetView();
  // Whether the view follows the array and the fixes, not the operator's zoom and pan.
  bool fitsView() const { return !chosen_.has_value(); }
  const PlanView &view() const { return view_; }

  // Where a place on the plane is drawn, in the widget's pixels, and what the pointer reads
  // at a pixel.
  QPointF pixelOf(PlanePoint place) const;
  QString readoutAt(QPointF pixel) const;
  // The picture as the widget shows it, at its size.
  QImage picture() const;

  QSize sizeHint() const override { return {620, 600}; }
  QSize minimumSizeHint() const override { return {300, 260}; }

protected:
  void changeEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  void follow();
  // Draws the ground layer again when it no longer holds what the plan shows.
  void keepGround();

  const ArrayTrail &trail_;
  ArrayGeometry geometry_;
  PlanFrame frame_;
  PlanView view_;
  // The view the operator chose by zooming or panning; none while it fits.
  std::optional<PlanView> chosen_;
  // The size the view shown was fitted to, which keeps it while the plan still fits in it;
  // invalid when the view was chosen or must be fitted afresh.
  QSize fittedSize_;
  std::optional<QPointF> pointer_;
  // The ground layer as last drawn, what it was drawn with and the newest run in it; null
  // when it must be drawn again.
  QImage ground_;
  PlanFrame groundFrame_;
  PlanView groundView_;
  std::uint64_t groundSerial_ = 0;
  std::uint64_t groundClearings_ = 0;
  // Where a drag started, and the view then.
  std::optional<QPointF> dragFrom_;
  PlanView dragView_;
};

} // namespace bs
