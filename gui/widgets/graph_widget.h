#pragma once

#include "gui/widgets/repaint_throttle.h"

#include <qcustomplot.h>

#include <functional>
#include <optional>
#include <span>

namespace bs {

// One plot on QCustomPlot. A NaN value leaves a gap in the line; a point with no place on
// the x axis (NaN, or not above 0 on a logarithmic axis) is left out. The axes follow the
// data; replots come with the display frames, at most one per 50 ms. Its colours come from
// the palette and its axis text from the widget's font; with a readout set, the point
// nearest to the mouse pointer is marked and told beside it.
class GraphWidget final : public QCustomPlot {
  Q_OBJECT

public:
  explicit GraphWidget(QWidget *parent = nullptr);

  void plotPairs(std::span<const double> x, std::span<const double> y);

  void setLogarithmicX(bool logarithmic);
  void setAxisLabels(const QString &x, const QString &y);
  // Holds the value axis at lower..upper instead of following the data.
  void setFixedValueRange(double lower, double upper);
  // Shows lower..upper of the x axis until data comes, so that an empty plot reads in its
  // own units.
  void setKeyRange(double lower, double upper);
  // Holds the x axis at lower..upper whatever the data span; NaN bounds follow the data again.
  void setKeyView(double lower, double upper);
  // Shades the span lower..upper of the x axis; NaN bounds take the shade away.
  void shadeKeys(double lower, double upper);
  // Draws a level across the plot at `value`; NaN takes it away.
  void drawLevel(double value);

  // How the readout tells a point: its key and value with their units.
  using ReadoutFormat = std::function<QString(double key, double value)>;
  void setReadout(ReadoutFormat format);
  // The readout for the point nearest along the x axis to a place in the widget; empty
  // outside the axes, without data or without a format.
  QString readoutAt(QPoint point) const;
  QString readout() const { return pointer_ ? readoutAt(*pointer_) : QString(); }

  // What the plot holds now, for tests and tools.
  const QCPGraphDataContainer &points() const { return *graph(0)->data(); }

protected:
  bool event(QEvent *event) override;
  void changeEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  void applyPalette();
  void applyFont();
  // The data point nearest to a place, when the place is inside the axes.
  std::optional<QCPGraphData> nearestPoint(QPoint point) const;

  void addPoint(double x, double y);
  void takeStaged();
  // The axes follow the points shown, unless held.
  void followData();

  bool logarithmicX_ = false;
  std::optional<QCPRange> fixedValues_;
  std::optional<QCPRange> keyView_;
  QCPItemRect *shade_ = nullptr;
  QCPItemStraightLine *level_ = nullptr;
  QVector<QCPGraphData> staged_;
  ReadoutFormat readoutFormat_;
  std::optional<QPoint> pointer_;
  RepaintThrottle replot_;
};

} // namespace bs
