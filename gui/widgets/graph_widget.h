#pragma once

#include "base/displays.h"
#include "gui/widgets/repaint_throttle.h"

#include <qcustomplot.h>

#include <optional>

namespace bs {

// One plot on QCustomPlot. A NaN value leaves a gap in the line; a point with no place on
// the x axis (NaN, or not above 0 on a logarithmic axis) is left out. The axes follow the
// data, and replots are coalesced to at most one per 50 ms.
class GraphWidget final : public QCustomPlot, public Graph {
  Q_OBJECT

public:
  explicit GraphWidget(QWidget *parent = nullptr);

  void plotPairs(std::span<const double> x, std::span<const double> y) override;
  void plotValues(std::span<const double> y) override;

  void setLogarithmicX(bool logarithmic);
  bool logarithmicX() const { return logarithmicX_; }
  void setAxisLabels(const QString &x, const QString &y);
  // Holds the value axis at lower..upper instead of following the data.
  void setFixedValueRange(double lower, double upper);
  // Shades the span lower..upper of the x axis; NaN bounds take the shade away.
  void shadeKeys(double lower, double upper);
  // Draws a level across the plot at `value`; NaN takes it away.
  void drawLevel(double value);

  // What the plot holds now, for tests and tools.
  const QCPGraphDataContainer &points() const { return *graph(0)->data(); }

private:
  void addPoint(double x, double y);
  void takeStaged();

  bool logarithmicX_ = false;
  std::optional<QCPRange> fixedValues_;
  QCPItemRect *shade_ = nullptr;
  QCPItemStraightLine *level_ = nullptr;
  QVector<QCPGraphData> staged_;
  RepaintThrottle replot_;
};

} // namespace bs
