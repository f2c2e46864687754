#include "gui/widgets/graph_widget.h"

#include "gui/widgets/plot_style.h"
#include "gui/widgets/wide_polyline.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace bs {

namespace {

constexpr int kReplotIntervalMs = 50;

// The graph's line, drawn in strips where its pen is wider than a pixel: the same pixels, at
// a fraction of the cost for a long trace.
class Trace final : public QCPGraph {
public:
  Trace(QCPAxis *keyAxis, QCPAxis *valueAxis) : QCPGraph(keyAxis, valueAxis) {}

protected:
  void drawLinePlot(QCPPainter *painter, const QVector<QPointF> &lines) const override {
    const QPen &pen = painter->pen();
    // Vector output, and a pen QCustomPlot draws as a cosmetic one, take its own way.
    if (painter->modes().testFlag(QCPPainter::pmVectorized) || qFuzzyCompare(pen.widthF(), 1.0) ||
        pen.style() == Qt::NoPen || pen.color().alpha() == 0) {
      QCPGraph::drawLinePlot(painter, lines);
      return;
    }
    applyDefaultAntialiasingHint(painter);
    // A point that is not a number breaks the line, as QCustomPlot draws it.
    const auto placed = [](QPointF point) {
      return std::isfinite(point.x()) && std::isfinite(point.y());
    };
    for (auto start = lines.cbegin(); start != lines.cend();) {
      start = std::find_if(start, lines.cend(), placed);
      const auto end = std::find_if_not(start, lines.cend(), placed);
      drawWidePolyline(*painter, std::span<const QPointF>(start, end));
      start = end;
    }
  }
};

} // namespace

GraphWidget::GraphWidget(QWidget *parent)
    : QCustomPlot(parent),
      replot_(this, kReplotIntervalMs, [this] { replot(QCustomPlot::rpQueuedRefresh); }) {
  // The plot paints with the other displays of its frame rather than at once.
  setPlottingHint(QCP::phImmediateRefresh, false);
  // Nothing is drawn above the axes: one paint buffer holds the whole plot.
  layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
  new Trace(xAxis, yAxis);
  graph(0)->setName(QStringLiteral("Plot-1"));
  graph(0)->setAdaptiveSampling(true);
  axisRect()->setAutoMargins(QCP::msLeft | QCP::msBottom);
  axisRect()->setMargins(QMargins(0, 6, 8, 0));
  setMouseTracking(true);
  applyPalette();
  applyFont();
}

bool GraphWidget::event(QEvent *event) {
  if (readoutFormat_ && keepsToolTipOffReadout(event, axisRect()->rect())) {
    return true;
  }
  return QCustomPlot::event(event);
}

void GraphWidget::changeEvent(QEvent *event) {
  if (event->type() == QEvent::PaletteChange) {
    applyPalette();
  } else if (event->type() == QEvent::FontChange) {
    applyFont();
  }
  QCustomPlot::changeEvent(event);
}

void GraphWidget::applyPalette() {
  const PlotColours colours = plotColours(palette());
  setBackground(colours.ground);
  graph(0)->setPen(QPen(colours.trace, 1.5));
  if (level_ != nullptr) {
    level_->setPen(QPen(colours.level, 1, Qt::DashLine));
  }
  for (QCPAxis *axis : {xAxis, yAxis, xAxis2, yAxis2}) {
    axis->setBasePen(QPen(colours.text, 0));
    axis->setTickPen(QPen(colours.text, 0));
    axis->setSubTickPen(QPen(colours.text, 0));
    axis->setTickLabelColor(colours.text);
    axis->setLabelColor(colours.text);
    axis->grid()->setPen(QPen(colours.grid, 0, Qt::DotLine));
    axis->grid()->setZeroLinePen(QPen(colours.grid, 0));
  }
  replot_.request();
}

// The axis text follows the widget's font, so the plot reads alike at every zoom.
void GraphWidget::applyFont() {
  const QFont text = axisFont(font());
  for (QCPAxis *axis : {xAxis, yAxis}) {
    axis->setTickLabelFont(text);
    axis->setLabelFont(text);
  }
  replot_.request();
}

void GraphWidget::setReadout(ReadoutFormat format) {
  readoutFormat_ = std::move(format);
  update();
}

std::optional<QCPGraphData> GraphWidget::nearestPoint(QPoint point) const {
  const QCPGraphDataContainer &shown = *graph(0)->data();
  if (!axisRect()->rect().contains(point) || shown.isEmpty()) {
    return std::nullopt;
  }
  // Nearest on screen along the x axis, which may be logarithmic; where many points share
  // those few pixels (a lag plot has hundreds to a pixel), the one nearest in height, so
  // that the pointer on a peak tells the peak.
  constexpr double kSameColumnPx = 3.0;
  double nearestAcross = std::numeric_limits<double>::infinity();
  for (auto entry = shown.constBegin(); entry != shown.constEnd(); ++entry) {
    if (!std::isnan(entry->value)) {
      nearestAcross =
          std::min(nearestAcross, std::abs(xAxis->coordToPixel(entry->key) - point.x()));
    }
  }
  std::optional<QCPGraphData> nearest;
  double nearestDown = std::numeric_limits<double>::infinity();
  for (auto entry = shown.constBegin(); entry != shown.constEnd(); ++entry) {
    if (std::isnan(entry->value) ||
        std::abs(xAxis->coordToPixel(entry->key) - point.x()) > nearestAcross + kSameColumnPx) {
      continue;
    }
    const double down = std::abs(yAxis->coordToPixel(entry->value) - point.y());
    if (down < nearestDown) {
      nearestDown = down;
      nearest = *entry;
    }
  }
  return nearest;
}

QString GraphWidget::readoutAt(QPoint point) const {
  if (!readoutFormat_) {
    return {};
  }
  const auto nearest = nearestPoint(point);
  return nearest ? readoutFormat_(nearest->key, nearest->value) : QString();
}

void GraphWidget::paintEvent(QPaintEvent *event) {
  // A paint between frames (a picture taken, the window uncovered) shows the data as it is.
  if (replot_.pending()) {
    replot_.cancel();
    replot(QCustomPlot::rpQueuedRefresh);
  }
  QCustomPlot::paintEvent(event);
  if (!pointer_ || !readoutFormat_) {
    return;
  }
  const auto nearest = nearestPoint(*pointer_);
  if (!nearest) {
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF marked(xAxis->coordToPixel(nearest->key), yAxis->coordToPixel(nearest->value));
  painter.setPen(QPen(plotColours(palette()).text, 1.0));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(marked, 3.0, 3.0);
  painter.setFont(axisFont(font()));
  drawCursorReadout(painter, rect(), *pointer_, readoutFormat_(nearest->key, nearest->value),
                    palette());
}

void GraphWidget::mouseMoveEvent(QMouseEvent *event) {
  pointer_ = event->position().toPoint();
  update();
  QCustomPlot::mouseMoveEvent(event);
}

void GraphWidget::leaveEvent(QEvent *event) {
  pointer_.reset();
  update();
  QCustomPlot::leaveEvent(event);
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

void GraphWidget::setFixedValueRange(double lower, double upper) {
  fixedValues_ = QCPRange(lower, upper);
  yAxis->setRange(*fixedValues_);
  replot_.request();
}

void GraphWidget::setKeyRange(double lower, double upper) {
  if (!(lower < upper) || (logarithmicX_ && !(lower > 0.0))) {
    return;
  }
  xAxis->setRange(lower, upper);
  replot_.request();
}

void GraphWidget::setKeyView(double lower, double upper) {
  if (lower < upper) {
    keyView_ = QCPRange(lower, upper);
    xAxis->setRange(*keyView_);
  } else {
    keyView_.reset();
    followData();
  }
  replot_.request();
}

void GraphWidget::shadeKeys(double lower, double upper) {
  if (shade_ == nullptr) {
    shade_ = new QCPItemRect(this);
    shade_->setLayer(QStringLiteral("grid"));
    shade_->setPen(Qt::NoPen);
    shade_->setBrush(QColor(255, 200, 60, 70));
    shade_->topLeft->setTypeX(QCPItemPosition::ptPlotCoords);
    shade_->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
    shade_->bottomRight->setTypeX(QCPItemPosition::ptPlotCoords);
    shade_->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
  }
  const bool shown = !std::isnan(lower) && !std::isnan(upper);
  const QPointF from(std::min(lower, upper), 0.0);
  const QPointF to(std::max(lower, upper), 1.0);
  // Every run shades the same span again: only a new one is drawn.
  if (shown == shade_->visible() &&
      (!shown || (shade_->topLeft->coords() == from && shade_->bottomRight->coords() == to))) {
    return;
  }
  shade_->setVisible(shown);
  if (shown) {
    shade_->topLeft->setCoords(from);
    shade_->bottomRight->setCoords(to);
  }
  replot_.request();
}

void GraphWidget::drawLevel(double value) {
  if (level_ == nullptr) {
    level_ = new QCPItemStraightLine(this);
    level_->setPen(QPen(plotColours(palette()).level, 1, Qt::DashLine));
  } else if (std::isnan(value) ? !level_->visible()
                               : level_->visible() && level_->point1->coords().y() == value) {
    return;
  }
  level_->setVisible(!std::isnan(value));
  if (!std::isnan(value)) {
    level_->point1->setCoords(0.0, value);
    level_->point2->setCoords(1.0, value);
  }
  replot_.request();
}

void GraphWidget::plotPairs(std::span<const double> x, std::span<const double> y) {
  staged_.clear();
  const std::size_t count = std::min(x.size(), y.size());
  staged_.reserve(static_cast<qsizetype>(count));
  for (std::size_t i = 0; i < count; ++i) {
    addPoint(x[i], y[i]);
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
  // Points in key order, as a lag plot's delays come, are shared with the graph rather than
  // copied and sorted.
  const bool sorted =
      std::is_sorted(staged_.cbegin(), staged_.cend(),
                     [](const QCPGraphData &a, const QCPGraphData &b) { return a.key < b.key; });
  graph(0)->data()->set(staged_, sorted);
  // The next points go into a buffer of their own.
  staged_ = QVector<QCPGraphData>();
  followData();
}

void GraphWidget::followData() {
  bool found = false;
  const QCPRange keys =
      graph(0)->data()->keyRange(found, logarithmicX_ ? QCP::sdPositive : QCP::sdBoth);
  if (keyView_) {
    xAxis->setRange(*keyView_);
  } else if (found) {
    xAxis->setRange(keys.lower, keys.upper == keys.lower ? keys.lower + 1.0 : keys.upper);
  }
  const QCPRange values = graph(0)->data()->valueRange(found);
  if (found && !fixedValues_) {
    const double span = values.upper - values.lower;
    const double pad = span > 0.0 ? span * 0.05 : std::max(std::abs(values.upper) * 0.1, 1.0);
    yAxis->setRange(values.lower - pad, values.upper + pad);
  }
  replot_.request();
}

} // namespace bs
