/*
 * Shows the plan of an array and lets the operator zoom and pan it. Changes of array, frame, size
 * or view pass through follow(), which settles view_ and asks for a repaint. The paint then renews
 * the ground layer if it is stale, draws it, and lays the overlay over it from the run where the
 * ground stopped. While chosen_ holds a view the operator's zoom or pan stands; without one the
 * view is fitted. The trail is only referred to and nothing here watches it, so new runs show at
 * the next repaint.
 */
#include "gui/widgets/array_plan_widget.h"

#include "gui/widgets/plot_style.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace bs {

namespace {

// One notch of the wheel brings the plan this much closer, or takes it as far away.
constexpr double kWheelZoom = 1.25;
// Qt gives the wheel's turn in eighths of a degree, 120 to the usual notch; finer wheels send
// parts of it.
constexpr double kWheelNotch = 120.0;

// Order counts: the same groups listed in another order make another array.
bool sameArray(const ArrayGeometry &a, const ArrayGeometry &b) {
  if (a.transducers != b.transducers || a.groups.size() != b.groups.size()) {
    return false;
  }
  for (std::size_t g = 0; g < a.groups.size(); ++g) {
    if (a.groups[g].channels != b.groups[g].channels) {
      return false;
    }
  }
  return true;
}

} // namespace

// The trail is kept by reference and must outlive the widget.
ArrayPlanWidget::ArrayPlanWidget(const ArrayTrail &trail, QWidget *parent)
    : QWidget(parent), trail_(trail) {
  // Qt no longer clears the background, so paintEvent() has to cover the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setCursor(Qt::CrossCursor);
}

void ArrayPlanWidget::setArray(const ArrayGeometry &geometry) {
  // Compared before geometry_ is replaced; handing over the same array again keeps the operator's
  // zoom.
  if (!sameArray(geometry, geometry_)) {
    chosen_.reset();
  }
  geometry_ = geometry;
  // keepGround() does not compare the geometry, so the layer is dropped here.
  ground_ = QImage();
  // An invalid size never equals the widget's, which makes follow() fit without regard to the view
  // shown.
  fittedSize_ = QSize();
  follow();
}

void ArrayPlanWidget::setFrame(const PlanFrame &frame) {
  frame_ = frame;
  follow();
}

void ArrayPlanWidget::resetView() {
  chosen_.reset();
  follow();
}

void ArrayPlanWidget::follow() {
  if (chosen_) {
    view_ = *chosen_;
  } else {
    // A plan fitted to another size would leave this one half empty.
    const bool keep = fittedSize_ == size();
    view_ = fitPlanView(geometry_, trail_, frame_, planArea(rect()),
                        keep ? std::optional(view_) : std::nullopt);
  }
  // After a chosen view the next fit starts afresh instead of holding on to the operator's view.
  fittedSize_ = chosen_ ? QSize() : size();
  update();
}

QPointF ArrayPlanWidget::pixelOf(PlanePoint place) const {
  return view_.pixelOf(place, planArea(rect()));
}

QString ArrayPlanWidget::readoutAt(QPointF pixel) const {
  return planReadout(pixel, rect(), geometry_, trail_, frame_, view_);
}

// Draws the whole plan in one go, without the kept layer or the reading under the pointer.
QImage ArrayPlanWidget::picture() const {
  return paintedPicture(*this, [this](QPainter &painter) {
    paintArrayPlan(painter, rect(), palette(), geometry_, trail_, frame_, view_);
  });
}

void ArrayPlanWidget::changeEvent(QEvent *event) {
  // The ground has its colours and font painted in, and keepGround() checks neither.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
    ground_ = QImage();
  }
  QWidget::changeEvent(event);
}

void ArrayPlanWidget::keepGround() {
  const double span = frame_.toS - frame_.fromS;
  // A drag only moves the view: the ground goes along with it until it is let go.
  const bool scaled = view_.metresPerPixel != groundView_.metresPerPixel;
  const bool moved = view_.centre != groundView_.centre;
  // Sizes are compared in device pixels, so a screen of another scale also renews the layer. With
  // the default frame of 300 s and 60 steps, the fading calls for a new one once toS has moved on
  // 5 s.
  const bool stale = ground_.isNull() || ground_.size() != size() * devicePixelRatioF() || scaled ||
                     (moved && !dragFrom_) || span != groundFrame_.toS - groundFrame_.fromS ||
                     frame_.toS - groundFrame_.toS >= span / kFadeSteps ||
                     trail_.clearings() != groundClearings_;
  if (!stale) {
    return;
  }
  // What the layer holds is noted before it is drawn, as the drawing below reads these members and
  // the overlay later starts after groundSerial_.
  groundFrame_ = frame_;
  groundView_ = view_;
  groundSerial_ = trail_.newestSerial();
  groundClearings_ = trail_.clearings();
  ground_ = paintedPicture(
      *this,
      [this](QPainter &painter) {
        paintPlanGround(painter, rect(), palette(), geometry_, trail_, groundFrame_, groundView_,
                        groundSerial_);
      },
      QImage::Format_RGB32);
}

void ArrayPlanWidget::paintEvent(QPaintEvent *) {
  keepGround();
  QPainter painter(this);
  const QRectF area = planArea(rect());
  // How far the kept ground lies from its place in the present view: after a drag of 30 pixels to
  // the right the shift is (30, 0).
  const QPointF shift = view_.pixelOf(groundView_.centre, area) - area.center();
  // A shifted ground leaves bare strips at the edges, which would keep old pixels.
  if (shift != QPointF(0.0, 0.0)) {
    painter.fillRect(rect(), palette().window());
  }
  painter.drawImage(shift, ground_);
  paintPlanOverlay(painter, rect(), palette(), geometry_, trail_, frame_, view_, groundSerial_);
  if (pointer_ && !dragFrom_) {
    painter.setFont(axisFont(font()));
    drawCursorReadout(painter, rect(), pointer_->toPoint(), readoutAt(*pointer_), palette());
  }
}

// A fitted view is fitted anew to the new size; a chosen one keeps its centre and scale.
void ArrayPlanWidget::resizeEvent(QResizeEvent *event) {
  follow();
  QWidget::resizeEvent(event);
}

void ArrayPlanWidget::wheelEvent(QWheelEvent *event) {
  const double notches = event->angleDelta().y() / kWheelNotch;
  // A sideways scroll has no vertical part and must not turn a fitted view into a chosen one.
  if (notches == 0.0) {
    return;
  }
  // One notch scales by 1.25, two by 1.5625 and one backwards by 0.8, so equal turns there and
  // back cancel out.
  chosen_ = view_.zoomedAbout(event->position(), planArea(rect()), std::pow(kWheelZoom, notches));
  follow();
  event->accept();
}

void ArrayPlanWidget::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    dragFrom_ = event->position();
    dragView_ = view_;
    setCursor(Qt::ClosedHandCursor);
  }
}

void ArrayPlanWidget::mouseMoveEvent(QMouseEvent *event) {
  pointer_ = event->position();
  if (dragFrom_) {
    // Measured from the start of the drag, not from the last event, so that rounding does not add
    // up.
    const QPointF moved = event->position() - *dragFrom_;
    PlanView dragged = dragView_;
    // The centre moves against the pointer, and y is turned over: at 0.5 m a pixel, 40 pixels
    // right and 20 down take it 20 m to the left and 10 m up.
    dragged.centre = {dragView_.centre.x - moved.x() * dragView_.metresPerPixel,
                      dragView_.centre.y + moved.y() * dragView_.metresPerPixel};
    chosen_ = dragged;
    follow();
    return;
  }
  update();
}

void ArrayPlanWidget::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    // With the drag over, the repaint asked for below lets keepGround() draw the ground at the new
    // place.
    dragFrom_.reset();
    setCursor(Qt::CrossCursor);
    update();
  }
}

void ArrayPlanWidget::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    // The drag ends before the view is fitted, or keepGround() would go on shifting the old
    // ground.
    dragFrom_.reset();
    setCursor(Qt::CrossCursor);
    resetView();
  }
}

void ArrayPlanWidget::leaveEvent(QEvent *) {
  pointer_.reset();
  update();
}

} // namespace bs
