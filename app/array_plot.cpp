#include "app/array_plot.h"

#include "app/history_plot.h"
#include "gui/widgets/array_plan_picture.h"
#include "gui/widgets/array_text.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>

namespace bs {

namespace {

constexpr int kMargin = 70;
const QColor kDetected(200, 30, 30);
const QColor kFaint(170, 170, 170);

QString number(double value, int decimals = 0) { return QString::number(value, 'f', decimals); }

// The page of a plot: white, with its title above; the area inside the axes.
QRectF page(QPainter &painter, const QRect &area, const QString &title) {
  painter.fillRect(area, Qt::white);
  painter.setPen(Qt::black);
  painter.drawText(QRect(area.left(), 0, area.width(), kMargin / 2), Qt::AlignCenter, title);
  return QRectF(area).adjusted(kMargin, kMargin, -kMargin / 2, -kMargin);
}

void paintAzimuths(QPainter &painter, const QRect &area, const std::vector<ArrayRun> &runs,
                   const ArrayPlot &plot) {
  const QRectF inside = page(painter, area, QString::fromStdString(plot.title));
  painter.drawRect(inside);
  const double duration = std::max(plot.durationS, 1e-9);
  const auto x = [&](double seconds) {
    return inside.left() + inside.width() * seconds / duration;
  };
  const auto y = [&](double azimuth) {
    return inside.bottom() - inside.height() * azimuth / 360.0;
  };
  for (int azimuth = 0; azimuth <= 360; azimuth += 45) {
    painter.setPen(kFaint);
    painter.drawLine(QPointF(inside.left(), y(azimuth)), QPointF(inside.right(), y(azimuth)));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, y(azimuth) - 10, kMargin - 8, 20), Qt::AlignRight | Qt::AlignVCenter,
                     number(azimuth) + QStringLiteral("°"));
  }
  for (int tick = 0; tick <= 10; ++tick) {
    const double seconds = duration * tick / 10.0;
    painter.drawText(QRectF(x(seconds) - 40, inside.bottom() + 4, 80, 20), Qt::AlignCenter,
                     number(seconds, duration < 100 ? 1 : 0));
  }
  painter.drawText(QRectF(inside.left(), inside.bottom() + 26, inside.width(), 20), Qt::AlignCenter,
                   QStringLiteral("time (s); azimuth clockwise from +y"));
  painter.setPen(Qt::NoPen);
  for (const ArrayRun &run : runs) {
    for (const GroupDirection &direction : run.directions) {
      if (!direction.azimuthDeg) {
        continue;
      }
      painter.setBrush(direction.detected ? kDetected : kFaint);
      const double radius = direction.detected ? 3.0 : 1.5;
      painter.drawEllipse(QPointF(x(run.timeS), y(*direction.azimuthDeg)), radius, radius);
    }
  }
}

// The plan as the window draws it, on paper, with every fix alike and its grid labelled in
// metres round it.
void paintPlan(QPainter &painter, const QRect &area, const ArrayGeometry &geometry,
               const std::vector<ArrayRun> &runs, const ArrayPlot &plot) {
  const QRectF inside = page(painter, area, QString::fromStdString(plot.title));
  const PlanView view =
      paintArrayPlanPage(painter, inside, paperPalette(), geometry, wholeTrail(runs),
                         QString::fromStdString(plot.placeName) + QStringLiteral(" %1"));
  const PlanGrid grid = planGrid(view, inside);
  painter.setPen(Qt::black);
  for (const double x : grid.xs) {
    const double px = view.pixelOf({x, 0.0}, inside).x();
    painter.drawText(QRectF(px - 40, inside.bottom() + 4, 80, 20), Qt::AlignCenter,
                     numberText(x, grid.decimals));
  }
  for (const double y : grid.ys) {
    const double py = view.pixelOf({0.0, y}, inside).y();
    painter.drawText(QRectF(0, py - 10, kMargin - 8, 20), Qt::AlignRight | Qt::AlignVCenter,
                     numberText(y, grid.decimals));
  }
  const auto fixes = std::count_if(
      runs.begin(), runs.end(), [](const ArrayRun &run) { return run.fix.position.has_value(); });
  painter.drawText(QRectF(inside.left(), inside.bottom() + 26, inside.width(), 20), Qt::AlignCenter,
                   QStringLiteral("x (m), y (m) up; ") + number(static_cast<double>(fixes)) +
                       QStringLiteral(" fixes with their 2-sigma ellipses"));
}

void paint(QPaintDevice &device, const ArrayGeometry &geometry, const std::vector<ArrayRun> &runs,
           const ArrayPlot &plot) {
  QPainter painter(&device);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font = QGuiApplication::font();
  font.setPixelSize(kPlotFontPixels);
  painter.setFont(font);
  const QRect area(QPoint(0, 0), kHistoryPlotSize);
  if (geometry.grouped) {
    paintPlan(painter, area, geometry, runs, plot);
  } else {
    paintAzimuths(painter, area, runs, plot);
  }
}

} // namespace

std::optional<std::string> writeArrayPlot(const ArrayGeometry &geometry,
                                          const std::vector<ArrayRun> &runs, const ArrayPlot &plot,
                                          const std::string &path) {
  return writePlotPicture(path, plot.title,
                          QStringLiteral("Array analysis drawn by bearingscope --plot"),
                          [&](QPaintDevice &device) { paint(device, geometry, runs, plot); });
}

} // namespace bs
