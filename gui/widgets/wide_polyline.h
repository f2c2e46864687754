#pragma once

#include <QPointF>

#include <span>

class QPainter;

namespace bs {

// Draws a polyline as QPainter::drawPolyline does, pixel for pixel, but in vertical strips
// with only the segments that reach each one. The antialiased fill behind a pen wider than a
// pixel costs about the square of the outline's cells on each pixel row, which a trace
// across a plot piles up: a lag plot's noise floor holds thousands of points along a few
// rows, a band power's flat stretches run across the plot. Where strips could not give the
// same pixels (a dashed or cosmetic pen, a painter that turns or mirrors), or the polyline
// is too narrow to gain, it is drawn whole.
void drawWidePolyline(QPainter &painter, std::span<const QPointF> points);

} // namespace bs
