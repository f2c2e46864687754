/*
 * Draws one polar plot for each group of the array and reads off the azimuth and power under the
 * pointer. setArray() lays down the groups with their titles and has to come before showRun(),
 * which fills only groups that exist. The layout is not stored: cells() works it out from the
 * widget's size and font whenever painting, dialOf() or readoutAt() needs it, so that the pointer
 * is matched against the dials as they are drawn. The setters store their values and ask for a
 * repaint; paint() serves both the screen and picture(), and the reading at the pointer is added
 * on the screen alone.
 */
#include "gui/widgets/array_response_widget.h"

#include "base/plane.h"
#include "gui/widgets/array_text.h"
#include "gui/widgets/array_trail.h"
#include "gui/widgets/plot_style.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace bs {

namespace {

// Powers are in thousandths, so this one lies on the rim of the dial.
constexpr double kFullPower = 1000.0;
constexpr std::array<double, 4> kRings{250.0, 500.0, 750.0, 1000.0};
constexpr int kSpokeStepDeg = 30;
constexpr double kResponseAlpha = 0.27;
constexpr double kWedgeAlpha = 0.22;
constexpr double kMirrorAlpha = 0.43;
constexpr double kPowerDot = 3.0;

// The point at a compass azimuth and a distance from `centre`: the screen's y runs down.
QPointF pointAt(QPointF centre, double azimuthDeg, double distance) {
  const PlanePoint u = compassVector(azimuthDeg);
  return {centre.x() + distance * u.x, centre.y() - distance * u.y};
}

QString compassLabel(int degrees) {
  switch (degrees) {
  case 0:
    return QStringLiteral("N");
  case 90:
    return QStringLiteral("E");
  case 180:
    return QStringLiteral("S");
  case 270:
    return QStringLiteral("W");
  default:
    return degreesText(degrees, 0);
  }
}

QString channelsText(const std::vector<std::size_t> &channels) {
  QStringList numbers;
  for (const std::size_t c : channels) {
    // Channels are counted from 0 inside and from 1 on the screen: 0 and 2 read "1, 3".
    numbers << QString::number(c + 1);
  }
  return numbers.join(QStringLiteral(", "));
}

// A direction's azimuth, its standard deviation and power, in few words.
QString readingOf(const std::optional<GroupDirection> &direction) {
  if (!direction) {
    return QObject::tr("no run yet");
  }
  // A run may come without an azimuth, which is told apart from having had no run at all.
  if (!direction->azimuthDeg) {
    return QObject::tr("no direction: nothing correlates");
  }
  // A direction without a standard deviation is given the widest one, here as in the wedge that
  // paintGroup() draws.
  const double sd = direction->azimuthSdDeg.value_or(kWidestAzimuthSd);
  QString text = QObject::tr("%1 \u00b1 %2, power %3")
                     .arg(degreesText(*direction->azimuthDeg), twoFiguresText(sd),
                          numberText(direction->power, 0));
  // A direction that was not detected is still read out, but marked; its line in the plot is
  // dashed for the same reason.
  if (!direction->detected) {
    text += QObject::tr(", below threshold");
  }
  return text;
}

} // namespace

ArrayResponseWidget::ArrayResponseWidget(QWidget *parent) : QWidget(parent) {
  // Qt leaves the background alone, so paint() fills the whole widget first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, moves would arrive only while a button is held, and the reading would not
  // follow the pointer.
  setMouseTracking(true);
}

void ArrayResponseWidget::setArray(const ArrayGeometry &geometry) {
  grouped_ = geometry.grouped;
  // The groups are built anew, so the direction and response of the last run go with the old ones
  // until showRun() is called again.
  groups_.clear();
  for (std::size_t g = 0; g < geometry.groups.size(); ++g) {
    const TransducerGroup &from = geometry.groups[g];
    Group group;
    const QString channels = channelsText(from.channels);
    group.title = geometry.grouped ? tr("Group %1 (channels %2)").arg(g + 1).arg(channels)
                                   : tr("Array (channels %1)").arg(channels);
    if (from.onOneLine) {
      group.title += tr(", on one line: two-sided");
    }
    group.onOneLine = from.onOneLine;
    group.facingDeg = from.facingDeg;
    groups_.push_back(std::move(group));
  }
  update();
}

void ArrayResponseWidget::setThreshold(std::optional<double> threshold) {
  threshold_ = threshold;
  update();
}

// Directions and responses are matched to the groups by index and copied, so the spans need not
// outlive the call. Entries beyond the last group are ignored.
void ArrayResponseWidget::showRun(std::span<const GroupDirection> directions,
                                  std::span<const std::vector<double>> responses) {
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    Group &group = groups_[g];
    // A group the run has nothing for is emptied; otherwise it would go on showing an older run
    // beside the new ones.
    group.direction = g < directions.size() ? std::optional(directions[g]) : std::nullopt;
    if (g < responses.size()) {
      group.response = responses[g];
    } else {
      group.response.clear();
    }
  }
  update();
}

// The titles and the threshold stay; only what came with a run is taken away.
void ArrayResponseWidget::clearRun() {
  for (Group &group : groups_) {
    group.direction.reset();
    group.response.clear();
  }
  update();
}

// Returns one cell for each group, in the order of groups_, which lets the callers use one index
// for both.
std::vector<ArrayResponseWidget::Cell> ArrayResponseWidget::cells() const {
  std::vector<Cell> laid;
  const auto count = static_cast<int>(groups_.size());
  if (count == 0) {
    return laid;
  }
  const QFontMetricsF metrics(font());
  const QFontMetricsF labels(axisFont(font()));
  const double line = metrics.height();
  // Room for the compass labels round each plot.
  const double rim =
      std::max(labels.horizontalAdvance(QStringLiteral("330\u00b0")), labels.height()) + 6.0;
  // Title, reading and the gap above them take 2.25 lines of the height; 2.5 are set aside, which
  // leaves the labels a little room. The rim comes off the radius on each side.
  const auto radiusIn = [&](double width, double height) {
    return std::min(width, height - 2.5 * line) / 2.0 - rim;
  };
  // The columns that give the largest plots.
  int columns = 1;
  // In a widget so small that no layout gives a radius above this, the single column stands.
  double best = -1.0;
  // Four groups in 400 by 400 pixels with lines of 16: one column leaves 60 pixels for a plot and
  // its labels, two leave 160, three 133 and four 100, so two columns win.
  for (int c = 1; c <= count; ++c) {
    // Rounded up, so that a last row only partly filled still gets its height.
    const int rows = (count + c - 1) / c;
    const double radius =
        radiusIn(width() / static_cast<double>(c), height() / static_cast<double>(rows));
    // On a tie the layout with fewer columns stays.
    if (radius > best) {
      best = radius;
      columns = c;
    }
  }
  const int rows = (count + columns - 1) / columns;
  const double cellWidth = width() / static_cast<double>(columns);
  const double cellHeight = height() / static_cast<double>(rows);
  for (int i = 0; i < count; ++i) {
    // Filled row by row; the division i / columns is meant to drop the remainder.
    const QRectF cell((i % columns) * cellWidth, (i / columns) * cellHeight, cellWidth, cellHeight);
    Cell c;
    c.title = QRectF(cell.left() + line / 2, cell.top() + line / 4, cell.width() - line, line);
    c.reading = c.title.translated(0, line);
    const double top = c.reading.bottom();
    // A very small cell would give a radius of zero or less; the floor keeps it positive for the
    // scale and the hit test.
    c.dial.radius = std::max(radiusIn(cell.width(), cell.height()), 10.0);
    // The dial sits in the middle of what is left below the reading, not in the middle of the
    // cell.
    c.dial.centre = QPointF(cell.center().x(), top + (cell.bottom() - top) / 2.0);
    laid.push_back(c);
  }
  return laid;
}

ArrayResponseWidget::Dial ArrayResponseWidget::dialOf(std::size_t group) const {
  const std::vector<Cell> laid = cells();
  // An index past the last group gives a dial of radius 0.
  return group < laid.size() ? laid[group].dial : Dial{};
}

QString ArrayResponseWidget::readoutAt(QPointF pixel) const {
  const std::vector<Cell> laid = cells();
  for (std::size_t g = 0; g < laid.size(); ++g) {
    const Dial &dial = laid[g].dial;
    const QPointF from = pixel - dial.centre;
    // Titles, compass labels and the corners of a cell lie outside the circle and give no reading.
    if (std::hypot(from.x(), from.y()) > dial.radius) {
      continue;
    }
    // The screen's y runs down and the plane's up, hence the change of sign.
    const double azimuth = compassAzimuth({from.x(), -from.y()});
    QString text = degreesText(azimuth);
    const std::vector<double> &response = groups_[g].response;
    if (!response.empty()) {
      // The part that holds the azimuth: with 360 parts 90.5 degrees falls in part 90, with 180
      // parts in part 45. The limit keeps an azimuth that comes out at the full circle from
      // reading past the end.
      const auto part =
          std::min(static_cast<std::size_t>(azimuth / 360.0 * static_cast<double>(response.size())),
                   response.size() - 1);
      text += tr(", power %1").arg(numberText(response[part], 0));
    }
    return grouped_ ? tr("group %1: %2").arg(g + 1).arg(text) : text;
  }
  return {};
}

// Paints from the back to the front: dial, rings and spokes, threshold, response, then the
// directions, so that the newest azimuth stays visible over the response. Pen, brush and font are
// left changed; paint() saves and restores the painter round each call.
void ArrayResponseWidget::paintGroup(QPainter &painter, const Group &group,
                                     const Cell &cell) const {
  const PlotColours colours = plotColours(palette());
  const QPointF centre = cell.dial.centre;
  const double radius = cell.dial.radius;
  // Pixels for one thousandth of power: on a dial of 200 pixels this is 0.2, and a power of 500
  // lies 100 pixels out.
  const double scale = radius / kFullPower;

  painter.setPen(palette().color(QPalette::WindowText));
  const QFontMetricsF metrics(painter.font());
  QFont bold = painter.font();
  bold.setBold(true);
  // The bold font is for the title alone; the reading below is measured and drawn in the painter's
  // own font.
  painter.save();
  painter.setFont(bold);
  painter.drawText(cell.title, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(bold).elidedText(group.title, Qt::ElideRight, cell.title.width()));
  painter.restore();
  painter.drawText(
      cell.reading, Qt::AlignLeft | Qt::AlignVCenter,
      metrics.elidedText(readingOf(group.direction), Qt::ElideRight, cell.reading.width()));

  painter.setPen(Qt::NoPen);
  painter.setBrush(colours.ground);
  painter.drawEllipse(centre, radius, radius);

  // Rings of power and spokes of direction, with their labels.
  const QFont small = axisFont(painter.font());
  painter.setFont(small);
  const QFontMetricsF labels(small);
  painter.setBrush(Qt::NoBrush);
  for (const double ring : kRings) {
    painter.setPen(QPen(ring == kFullPower ? colours.text : colours.grid, 1.0));
    painter.drawEllipse(centre, ring * scale, ring * scale);
  }
  for (int deg = 0; deg < 360; deg += kSpokeStepDeg) {
    painter.setPen(QPen(colours.grid, 1.0));
    painter.drawLine(centre, pointAt(centre, deg, radius));
    // Half the label's height clears the rim at the top and bottom; towards the sides the sine
    // adds up to half its width, in full at 90 and 270 degrees and not at all at 0 and 180.
    const QPointF at = pointAt(centre, deg,
                               radius + labels.height() * 0.5 + 3.0 +
                                   std::abs(std::sin(deg * std::numbers::pi / 180.0)) *
                                       labels.horizontalAdvance(QStringLiteral("330")) / 2.0);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRectF(at.x() - 30, at.y() - labels.height() / 2, 60, labels.height()),
                     Qt::AlignCenter, compassLabel(deg));
  }
  // In QColor::lighter() a factor below 100 darkens, so the numbers stand out from the grid on
  // dark and on light ground alike.
  painter.setPen(colours.grid.lighter(isDark(colours.ground) ? 160 : 80));
  // Each ring's power just inside it, between the first two spokes.
  for (const double ring : {500.0, 1000.0}) {
    painter.drawText(
        pointAt(centre, 15.0, ring * scale - labels.height() * 0.6) +
            QPointF(-labels.horizontalAdvance(QStringLiteral("500")) / 2.0, labels.ascent() / 2.0),
        numberText(ring, 0));
  }

  // A threshold of 0 would shrink to the centre and one above full power would leave the dial, so
  // neither is drawn.
  if (threshold_ && *threshold_ > 0.0 && *threshold_ <= kFullPower) {
    QPen dashed(colours.level, 1.5, Qt::DashLine);
    painter.setPen(dashed);
    painter.drawEllipse(centre, *threshold_ * scale, *threshold_ * scale);
  }

  if (!group.response.empty()) {
    QPolygonF outline;
    const double part = 360.0 / static_cast<double>(group.response.size());
    for (std::size_t i = 0; i < group.response.size(); ++i) {
      // A negative power would come out on the opposite side of the centre, and one above 1000
      // outside the rim.
      const double power = std::clamp(group.response[i], 0.0, kFullPower);
      // Each value is placed at the middle of its part: element 45 of 360 lies at 45.5 degrees.
      outline << pointAt(centre, (static_cast<double>(i) + 0.5) * part, power * scale);
    }
    painter.setPen(QPen(colours.trace, 1.5));
    painter.setBrush(withAlpha(colours.trace, kResponseAlpha));
    painter.drawPolygon(outline);
  }

  if (group.direction && group.direction->azimuthDeg) {
    const GroupDirection &d = *group.direction;
    // Capped as well as filled in, so the wedge never opens wider than kWidestAzimuthSd to either
    // side.
    const double sd = std::min(d.azimuthSdDeg.value_or(kWidestAzimuthSd), kWidestAzimuthSd);
    const auto drawDirection = [&](double azimuth, double alpha, bool mirror) {
      const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
      painter.setPen(Qt::NoPen);
      painter.setBrush(withAlpha(colours.text, mirror ? kWedgeAlpha / 3 : kWedgeAlpha));
      // Qt's angles run anticlockwise from three o'clock, in sixteenths of a degree.
      painter.drawPie(circle, static_cast<int>(std::lround((90.0 - azimuth - sd) * 16.0)),
                      static_cast<int>(std::lround(2.0 * sd * 16.0)));
      QPen pen(withAlpha(colours.text, alpha), d.detected && !mirror ? 2.0 : 1.25);
      // A solid line thus stands only for a detected direction on the side that was given.
      if (!d.detected || mirror) {
        pen.setStyle(Qt::DashLine);
      }
      painter.setPen(pen);
      painter.drawLine(centre, pointAt(centre, azimuth, radius));
    };
    // Transducers on one line cannot tell the two sides apart, so the other side is shown too; it
    // is drawn first to lie beneath the real line.
    if (group.onOneLine) {
      drawDirection(mirroredAzimuth(*d.azimuthDeg, group.facingDeg), kMirrorAlpha, true);
    }
    drawDirection(*d.azimuthDeg, 1.0, false);
    // An outline in the colour of the ground sets the dot off from the line it sits on; its
    // distance from the centre is the direction's power.
    painter.setPen(QPen(colours.ground, 1.0));
    painter.setBrush(colours.text);
    painter.drawEllipse(
        pointAt(centre, *d.azimuthDeg, std::clamp(d.power, 0.0, kFullPower) * scale), kPowerDot,
        kPowerDot);
  }
}

void ArrayResponseWidget::paint(QPainter &painter) const {
  painter.fillRect(rect(), palette().window());
  painter.setRenderHint(QPainter::Antialiasing, true);
  const std::vector<Cell> laid = cells();
  for (std::size_t g = 0; g < laid.size(); ++g) {
    // Undoes the fonts and pens of one group, so that the next title starts from the same font.
    painter.save();
    paintGroup(painter, groups_[g], laid[g]);
    painter.restore();
  }
}

QImage ArrayResponseWidget::picture() const {
  return paintedPicture(*this, [this](QPainter &painter) { paint(painter); });
}

void ArrayResponseWidget::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  paint(painter);
  if (pointer_) {
    painter.setFont(axisFont(font()));
    drawCursorReadout(painter, rect(), pointer_->toPoint(), readoutAt(*pointer_), palette());
  }
}

void ArrayResponseWidget::mouseMoveEvent(QMouseEvent *event) {
  pointer_ = event->position();
  update();
}

void ArrayResponseWidget::leaveEvent(QEvent *) {
  // Without a pointer position paintEvent() leaves the reading out.
  pointer_.reset();
  update();
}

} // namespace bs
