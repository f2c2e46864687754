#include "gui/widgets/graph_widget.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bs {

namespace {

constexpr int kReplotIntervalMs = 50;

} // namespace

GraphWidget::GraphWidget(QWidget *parent)
    : QCustomPlot(parent),
      replot_(this, kReplotIntervalMs, [this] { replot(QCustomPlot::rpQueuedReplot); }) {
  addGraph();
  graph(0)->setName(QStringLiteral("Plot-1"));
  graph(0)->setPen(QPen(QColor(0, 90, 200), 1.5));
  graph(0)->setAdaptiveSampling(true);
  QFont small = font();
  small.setPointSizeF(7.0);
  for (QCPAxis *axis : {xAxis, yAxis}) {
    axis->setTickLabelFont(small);
    axis->setLabelFont(small);
  }
  axisRect()->setAutoMargins(QCP::msLeft | QCP::msBottom);
  axisRect()->setMargins(QMargins(0, 6, 8, 0));
}

void GraphWidget::setLogarithmicX(bool logarithmic) {
  logarithmicX_ = logarithmic;
  if (logarithmic) {
    xAxis->setScaleType(QCPAxis::stLogarithmic);
    xAxis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
    // Plain numbers (100, 1000, 10000) read better for frequencies than powers of ten.
    xAxis->setNumberFormat(QStringLiteral("g"));
  } else {
    xAxis->setScaleType(QCPAxis::stLinear);
    xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    xAxis->setNumberFormat(QStringLiteral("gb"));
    xAxis->setNumberPrecision(6);
  }
  replot_.request();
}

void GraphWidget::setAxisLabels(const QString &x, const QString &y) {
  xAxis->setLabel(x);
  yAxis->setLabel(y);
  replot_.request();
}

void GraphWidget::plotPairs(std::span<const double> x, std::span<const double> y) {
  staged_.clear();
  const std::size_t count = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < count; ++i) {
    addPoint(x[i], y[i]);
  }
  takeStaged();
}

void GraphWidget::plotValues(std::span<const double> y) {
  staged_.clear();
  for (std::size_t i = 0; i < y.size(); ++i) {
    addPoint(static_cast<double>(i), y[i]);
  }
  takeStaged();
}

void GraphWidget::addPoint(double x, double y) {
  if (std::isnan(x) || (logarithmicX_ && !(x > 0.0))) {
    return;
  }
  // QCustomPlot breaks the line at a NaN value; infinities cannot be placed at all.
  staged_.append(QCPGraphData(x, std::isinf(y) ? std::numeric_limits<double>::quiet_NaN() : y));
}

void GraphWidget::takeStaged() {
  graph(0)->data()->set(staged_, false);
  bool found = false;
  const QCPRange keys =
      graph(0)->data()->keyRange(found, logarithmicX_ ? QCP::sdPositive : QCP::sdBoth);
  if (found) {
    xAxis->setRange(keys.lower, keys.upper == keys.lower ? keys.lower + 1.0 : keys.upper);
  }
  const QCPRange values = graph(0)->data()->valueRange(found);
  if (found) {
    const double span = values.upper - values.lower;
    const double pad = span > 0.0 ? span * 0.05 : std::max(std::abs(values.upper) * 0.1, 1.0);
    yAxis->setRange(values.lower - pad, values.upper + pad);
  }
  replot_.request();
}

} // namespace bs
