#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

class QEvent;
class QPainter;
class QWidget;

namespace bs {

// The colours of the displays the window draws itself, taken from the widget's palette so
// that a dark desktop gives light lines on a dark ground.
struct PlotColours {
  QColor ground; // behind the data
  QColor text;   // axis labels and titles
  QColor grid;   // grid and ticks
  QColor trace;  // the data line
  QColor level;  // a level drawn across the data (the threshold)
};

// Quiet lines keep at least kGridContrast against the ground and marked levels kLevelContrast
// (contrast ratios of relative luminance): a desktop's Mid colour or a plain red can sit too
// close to a dark ground to be seen.
inline constexpr double kGridContrast = 1.8;
inline constexpr double kLevelContrast = 3.0;

PlotColours plotColours(const QPalette &palette);

// `colour` with its opacity times `share`, from 0 (gone) to 1 (as it is).
QColor withAlpha(QColor colour, double share);

// What `paint` draws of `widget`, at its size and pixel ratio and in its font: the picture
// a display saves as it is shown. An opaque picture (RGB32) is copied to the screen without
// blending.
QImage paintedPicture(const QWidget &widget, const std::function<void(QPainter &)> &paint,
                      QImage::Format format = QImage::Format_ARGB32_Premultiplied);

// Whether a colour reads as dark (a ground that wants light lines).
bool isDark(const QColor &colour);

// The contrast ratio of two colours, from 1 (alike) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b);

// `colour`, or where it stands out from `ground` by less than `ratio`, blended toward
// `toward` (a colour that stands out from the ground) just far enough to.
QColor withContrast(const QColor &colour, const QColor &ground, const QColor &toward, double ratio);

// Axis labels and titles: a little smaller than the widget's own font, so they grow and
// shrink with it.
QFont axisFont(const QFont &widgetFont);

// The font with every property its own. A painter on a pixmap or an image takes what a font
// leaves unset from the application's default font rather than from the widget the font came
// from, and a platform theme may set a default other than the window's font: what a display
// keeps drawn in a pixmap is drawn in this.
QFont fullySpecified(QFont font);

// Whether a tooltip event falls on a plot's readout area, where the readout already tells
// what is under the pointer: the tooltip, which would cover it, is then kept away.
bool keepsToolTipOffReadout(QEvent *event, const QRect &readoutArea);

// The value under the mouse pointer, in a small box beside it: above and to the right of
// the pointer, turned to the other side near an edge so that it stays within `area`. A text
// of several lines is set line under line.
void drawCursorReadout(QPainter &painter, const QRect &area, QPoint cursor, const QString &text,
                       const QPalette &palette);

} // namespace bs
