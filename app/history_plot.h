#pragma once

#include "app/analyze_command.h"

#include <QPalette>
#include <QSize>
#include <QString>

#include <functional>

class QPaintDevice;

namespace bs {

// The size of a picture drawn by --plot, in pixels (for SVG, in its user units), and of its
// lettering.
inline constexpr QSize kHistoryPlotSize{1200, 900};
inline constexpr int kPlotFontPixels = 15;

// Black on white, whatever the desktop: a file's picture is printed and shared.
QPalette paperPalette();

// Draws a file's bearing history as writeHistoryPlot's PlotWriter: a PNG or an SVG, by the
// path's suffix, on a light ground, written as replaceFile writes every file. Needs a
// QGuiApplication (the offscreen platform does).
std::optional<std::string> writeHistoryPlot(const BearingHistory &history, const HistoryPlot &plot,
                                            const std::string &path);

// Paints a picture of kHistoryPlotSize with `paint` and puts it at `path` through
// replaceFile: an SVG titled `title` when the name ends in .svg, a PNG otherwise. Nothing,
// or why it could not.
std::optional<std::string> writePlotPicture(const std::string &path, const std::string &title,
                                            const QString &description,
                                            const std::function<void(QPaintDevice &)> &paint);

} // namespace bs
