#include "app/history_plot.h"

#include "gui/widgets/bearing_history_picture.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSaveFile>
#include <QSvgGenerator>

namespace bs {

namespace {

constexpr int kFontPixels = 15;

// Black on white, whatever the desktop: a file's picture is printed and shared.
QPalette paperPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::WindowText, Qt::black);
  palette.setColor(QPalette::Text, Qt::black);
  palette.setColor(QPalette::Mid, QColor(150, 150, 150));
  return palette;
}

void paint(QPaintDevice &device, const BearingHistory &history, const HistoryPlot &plot) {
  QPainter painter(&device);
  QFont font = QGuiApplication::font();
  font.setPixelSize(kFontPixels);
  painter.setFont(font);
  HistoryFrame frame;
  frame.title = QString::fromStdString(plot.title);
  frame.fromS = 0.0;
  frame.toS = plot.durationS;
  frame.timeAxis = HistoryFrame::TimeAxis::FromStart;
  paintBearingHistory(painter, QRect(QPoint(0, 0), kHistoryPlotSize), paperPalette(), history,
                      frame);
}

} // namespace

std::optional<std::string> writeHistoryPlot(const BearingHistory &history, const HistoryPlot &plot,
                                            const std::string &path) {
  const QString name = QString::fromStdString(path);
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly)) {
    return file.errorString().toStdString();
  }
  if (QFileInfo(name).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0) {
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setSize(kHistoryPlotSize);
    // Its pixels are CSS pixels, 96 to the inch, so that it opens at the size of the PNG.
    svg.setResolution(96);
    svg.setViewBox(QRect(QPoint(0, 0), kHistoryPlotSize));
    svg.setTitle(QString::fromStdString(plot.title));
    svg.setDescription(QStringLiteral("Bearing history drawn by bearingscope --analyze --plot"));
    paint(svg, history, plot);
  } else {
    QImage image(kHistoryPlotSize, QImage::Format_RGB32);
    paint(image, history, plot);
    if (!image.save(&file, "PNG")) {
      file.cancelWriting();
      return file.errorString().toStdString();
    }
  }
  if (!file.commit()) {
    return file.errorString().toStdString();
  }
  return std::nullopt;
}

} // namespace bs
