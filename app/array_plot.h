#pragma once

#include "app/array_command.h"

namespace bs {

// Draws an array's analysis as an ArrayPlotWriter, a PNG or an SVG by the path's suffix, on a
// light ground: the azimuth of each block against time, 0 to 360 degrees; with groups, the
// plan of the groups and every fix with its ellipse, drawn as the array window draws it.
// Needs a QGuiApplication.
std::optional<std::string> writeArrayPlot(const ArrayGeometry &geometry,
                                          const std::vector<ArrayRun> &runs, const ArrayPlot &plot,
                                          const std::string &path);

} // namespace bs
