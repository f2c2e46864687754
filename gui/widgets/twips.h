#pragma once

#include "base/rounding.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

namespace bs {

// The window is laid out in twips; at 96 dpi a pixel is 15 twips (Qt scales on HiDPI).
inline constexpr int kTwipsPerPixel = 15;

inline double twipsToPixelsF(double twips) { return twips / kTwipsPerPixel; }
inline int twipsToPixels(double twips) { return roundToInt32(twipsToPixelsF(twips)); }
inline double pixelsToTwips(double pixels) { return pixels * kTwipsPerPixel; }

inline QPointF twipsToPointF(double x, double y) { return {twipsToPixelsF(x), twipsToPixelsF(y)}; }
inline QPoint twipsToPoint(double x, double y) { return {twipsToPixels(x), twipsToPixels(y)}; }
inline QSize twipsToSize(double width, double height) {
  return {twipsToPixels(width), twipsToPixels(height)};
}
// Left, top, width and height as the layout tables give them.
inline QRect twipsToRect(double left, double top, double width, double height) {
  return {twipsToPoint(left, top), twipsToSize(width, height)};
}

} // namespace bs
