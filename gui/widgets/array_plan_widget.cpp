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
constexpr double kWheelNotch = 120.0;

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

ArrayPlanWidget::ArrayPlanWidget(const ArrayTrail &trail, QWidget *parent)
    : QWidget(parent), trail_(trail) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setCursor(Qt::CrossCursor);
}

void ArrayPlanWidget::setArray(const ArrayGeometry &geometry) {
  if (!sameArray(geometry, geometry_)) {
    chosen_.reset();
  }
  geometry_ = geometry;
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
  view_ = chosen_ ? *chosen_ : fitPlanView(geometry_, trail_, frame_, planArea(rect()));
  drawn_ = QImage();
  update();
}

QPointF ArrayPlanWidget::pixelOf(PlanePoint place) const {
  return view_.pixelOf(place, planArea(rect()));
}

QString ArrayPlanWidget::readoutAt(QPointF pixel) const {
  return planReadout(pixel, rect(), geometry_, trail_, frame_, view_);
}

void ArrayPlanWidget::paint(QPainter &painter) const {
  paintArrayPlan(painter, rect(), palette(), geometry_, trail_, frame_, view_);
}

QImage ArrayPlanWidget::picture() const {
  return paintedPicture(*this, [this](QPainter &painter) { paint(painter); });
}

void ArrayPlanWidget::changeEvent(QEvent *event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
    drawn_ = QImage();
  }
  QWidget::changeEvent(event);
}

void ArrayPlanWidget::paintEvent(QPaintEvent *) {
  // The plan is drawn again only when it changes; the pointer's reading goes over it.
  if (drawn_.isNull() || drawn_.size() != size() * devicePixelRatioF()) {
    drawn_ = picture();
  }
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), drawn_);
  if (pointer_ && !dragFrom_) {
    painter.setFont(axisFont(font()));
    drawCursorReadout(painter, rect(), pointer_->toPoint(), readoutAt(*pointer_), palette());
  }
}

void ArrayPlanWidget::resizeEvent(QResizeEvent *event) {
  follow();
  QWidget::resizeEvent(event);
}

void ArrayPlanWidget::wheelEvent(QWheelEvent *event) {
  const double notches = event->angleDelta().y() / kWheelNotch;
  if (notches == 0.0) {
    return;
  }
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
    const QPointF moved = event->position() - *dragFrom_;
    PlanView dragged = dragView_;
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
    dragFrom_.reset();
    setCursor(Qt::CrossCursor);
    update();
  }
}

void ArrayPlanWidget::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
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
