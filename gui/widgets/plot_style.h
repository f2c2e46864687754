#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;

namespace bs {

// The colours of the displays the window draws itself, taken from the widget's palette so
// that a dark desktop gives light lines on a dark ground.
struct PlotColours {
  QColor ground; // behind the data
  QColor text;   // axis labels and titles
  QColor grid;   // grid and ticks
  QColor trace;  // the data line
};

PlotColours plotColours(const QPalette &palette);

// Whether a colour reads as dark (a ground that wants light lines).
bool isDark(const QColor &colour);

// Axis labels and titles: a little smaller than the widget's own font, so they grow and
// shrink with it.
QFont axisFont(const QFont &widgetFont);

// The value under the mouse pointer, in a small box beside it: above and to the right of
// the pointer, turned to the other side near an edge so that it stays within `area`.
void drawCursorReadout(QPainter &painter, const QRect &area, QPoint cursor, const QString &text,
                       const QPalette &palette);

} // namespace bs
