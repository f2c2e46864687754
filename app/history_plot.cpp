#include "app/history_plot.h"

#include "base/file_output.h"
#include "base/letter_case.h"
#include "gui/widgets/bearing_history_picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSvgGenerator>

namespace bs {

namespace {

void paint(QPaintDevice &device, const BearingHistory &history, const HistoryPlot &plot) {
  QPainter painter(&device);
  QFont font = QGuiApplication::font();
  font.setPixelSize(kPlotFontPixels);
  painter.setFont(font);
  HistoryFrame frame;
  frame.title = QString::fromStdString(plot.title);
  frame.fromS = 0.0;
  frame.toS = plot.durationS;
  frame.timeAxis = HistoryFrame::TimeAxis::FromStart;
  paintBearingHistory(painter, QRect(QPoint(0, 0), kHistoryPlotSize), paperPalette(), history,
                      frame);
}

// The name's suffix, in any case, asks for SVG; any other picture is a PNG.
bool isSvgName(const std::string &path) { return lowerCase(path).ends_with(".svg"); }

} // namespace

QPalette paperPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::WindowText, Qt::black);
  palette.setColor(QPalette::Text, Qt::black);
  palette.setColor(QPalette::Mid, QColor(150, 150, 150));
  return palette;
}

std::optional<std::string> writePlotPicture(const std::string &path, const std::string &title,
                                            const QString &description,
                                            const std::function<void(QPaintDevice &)> &paint) {
  // Drawn in memory and written through replaceFile, as every file is: the picture's own
  // writers would write through a link at the name and word a full disk in their own terms.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (isSvgName(path)) {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(kHistoryPlotSize);
    // Its pixels are CSS pixels, 96 to the inch, so that it opens at the size of the PNG.
    svg.setResolution(96);
    svg.setViewBox(QRect(QPoint(0, 0), kHistoryPlotSize));
    svg.setTitle(QString::fromStdString(title));
    svg.setDescription(description);
    paint(svg);
  } else {
    QImage image(kHistoryPlotSize, QImage::Format_RGB32);
    paint(image);
    if (!image.save(&buffer, "PNG")) {
      return std::string("the picture could not be made");
    }
  }
  return replaceFile(path,
                     std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::optional<std::string> writeHistoryPlot(const BearingHistory &history, const HistoryPlot &plot,
                                            const std::string &path) {
  return writePlotPicture(path, plot.title,
                          QStringLiteral("Bearing history drawn by bearingscope --analyze --plot"),
                          [&](QPaintDevice &device) { paint(device, history, plot); });
}

} // namespace bs
