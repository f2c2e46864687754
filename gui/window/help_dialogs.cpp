#include "gui/window/help_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <portaudio.h>
#include <sndfile.h>

namespace bs {

namespace {

// Two transducers on a baseline, a plane wave from a source at a bearing, and the extra path
// that the far transducer's sound travels.
class GeometryDrawing final : public QWidget {
public:
  explicit GeometryDrawing(QWidget *parent) : QWidget(parent) { setFixedSize(420, 260); }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const QPointF left(110, 200), right(310, 200), centre(210, 200);
    const double bearing = 30.0 * std::numbers::pi / 180.0;
    const QPointF toSource(std::sin(bearing), -std::cos(bearing));

    p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    p.drawLine(centre, centre + QPointF(0, -170)); // broadside
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(left, right);
    p.setPen(QPen(Qt::red, 3));
    p.drawLine(centre, centre + 170 * toSource);

    // The wavefront through the near (right) transducer, and the extra path to the left one.
    const QPointF along(std::cos(bearing), std::sin(bearing));
    p.setPen(QPen(QColor(0, 110, 200), 1));
    p.drawLine(right - 230 * along, right + 40 * along);
    const double extra = 200 * std::sin(bearing);
    const QPointF foot = left + extra * toSource;
    p.setPen(QPen(QColor(0, 150, 0), 3));
    p.drawLine(left, foot);

    p.setPen(Qt::black);
    p.setFont(QFont(font().family(), 10, QFont::Bold));
    p.drawText(left + QPointF(-8, 20), "X1");
    p.drawText(right + QPointF(-8, 20), "X2");
    p.setFont(QFont(font().family(), 9));
    p.drawText(QPointF(150, 235), "separation d");
    p.drawText(foot + QPointF(-95, 0), "path = d sin(θ)");
    p.drawText(centre + QPointF(12, -120), "θ");
    p.drawText(centre + 175 * toSource + QPointF(-20, -4), "to the source");
  }
};

} // namespace

void showHowItWorks(QWidget *parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QObject::tr("How it works"));
  auto *drawing = new GeometryDrawing(&dialog);
  drawing->setObjectName(QStringLiteral("howItWorksDrawing"));
  // The text scrolls in a room of its own, so that on a short screen it never runs under the
  // drawing; beside the drawing where the screen is wide enough, under it otherwise.
  auto *text = new QTextBrowser(&dialog);
  text->setObjectName(QStringLiteral("howItWorksText"));
  text->setFrameShape(QFrame::NoFrame);
  text->setHtml(QObject::tr(
      "<p>Sound from a distant source reaches the two transducers X1 and X2 at slightly "
      "different times. The extra path to the far transducer is <i>d</i>&nbsp;sin&nbsp;θ, "
      "where <i>d</i> is the separation and θ the bearing from broadside (straight ahead of "
      "the line between them).</p>"
      "<p>The correlator compares a block of the left and the right channel at every lag; the "
      "lag of the highest peak is the delay τ. Then sin&nbsp;θ = τ&nbsp;·&nbsp;c&nbsp;/&nbsp;"
      "<i>d</i>, with <i>c</i> the speed of sound. A delay of <i>d</i>/<i>c</i> or more "
      "cannot come from a single source and draws no bearing.</p>"
      "<p>The lag plot shows the correlation in thousandths of the correlation coefficient "
      "against the delay in ms: the same sound on both channels gives 1000, unrelated noise a "
      "few tens, silence 0. A peak above <b>Peak Detect Threshold</b> (dashed; 500 is half "
      "correlated) is a detection. The shaded band holds the delays a single source can "
      "give.</p>"
      "<p><b>Correlation &#9656; Weighting</b>: <i>Plain</i> suits a direct path and "
      "narrowband sound; <i>Phase transform</i> weights every frequency alike and keeps one "
      "sharp peak for speech and in echoing rooms. <b>Sub-sample delay</b> refines the delay "
      "between whole samples (one sample is about 0.3&deg; at broadside).</p>"
      "<p>A positive delay means the right channel lags: the sound reached X1 first. A line of "
      "two transducers cannot tell a source in front from one behind, nor which way round "
      "it is mounted; <b>Reflect</b> mirrors the drawn bearing to match how your transducers "
      "are laid out.</p>"));
  constexpr int kTextWidth = 440;
  constexpr int kTextHeight = 470;
  const QScreen *screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
  const QSize room = screen != nullptr ? screen->availableGeometry().size() : QSize(1920, 1080);
  const bool besideDrawing = room.width() >= drawing->width() + kTextWidth + 60;
  auto *layout = new QVBoxLayout(&dialog);
  auto *pictureAndText = besideDrawing ? static_cast<QBoxLayout *>(new QHBoxLayout)
                                       : static_cast<QBoxLayout *>(new QVBoxLayout);
  pictureAndText->addWidget(drawing, 0, Qt::AlignTop | Qt::AlignHCenter);
  pictureAndText->addWidget(text, 1);
  layout->addLayout(pictureAndText);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  const QSize wanted = besideDrawing ? QSize(drawing->width() + kTextWidth + 40, kTextHeight + 60)
                                     : QSize(std::max(drawing->width(), kTextWidth) + 30,
                                             drawing->height() + kTextHeight + 60);
  // A frame's worth of room is left for the window manager.
  dialog.resize(wanted.boundedTo(room - QSize(16, 48)));
  dialog.exec();
}

void showKeyboardShortcuts(QWidget *parent) {
  QMessageBox::information(
      parent, QObject::tr("Keyboard shortcuts"),
      QObject::tr("<table>"
                  "<tr><td>Ctrl+R</td><td>Start A/D</td></tr>"
                  "<tr><td>Ctrl+T</td><td>Stop A/D</td></tr>"
                  "<tr><td>Ctrl+S</td><td>Start SAVIMG (new file)</td></tr>"
                  "<tr><td>Ctrl+E</td><td>Stop SAVING</td></tr>"
                  "<tr><td>Ctrl+O</td><td>Play File</td></tr>"
                  "<tr><td>Esc</td><td>Stop playing</td></tr>"
                  "<tr><td>Ctrl+H</td><td>Bearing history</td></tr>"
                  "<tr><td>Ctrl+G</td><td>Array</td></tr>"
                  "<tr><td>Ctrl+L</td><td>Lag plot: possible delays only, or all</td></tr>"
                  "<tr><td>Ctrl+Q</td><td>Quit</td></tr>"
                  "<tr><td>Ctrl++ or Ctrl+=, Ctrl+-</td><td>Zoom in, out</td></tr>"
                  "<tr><td>Ctrl+0</td><td>Zoom to actual size</td></tr>"
                  "</table>"));
}

void showAbout(QWidget *parent) {
  QMessageBox::about(
      parent, QObject::tr("About BearingScope"),
      QObject::tr("<h3>BearingScope %1</h3>"
                  "<p>Sound board display with capture and cross correlation.</p>"
                  "<p>Licensed under the GNU General Public License, version 3 or later.</p>"
                  "<p>Built with Qt %2 (LGPL-3.0), QCustomPlot 2.1 (GPL-3.0), FFTW 3 "
                  "(GPL-2.0-or-later), %3 (LGPL-2.1-or-later), %4 (MIT) and "
                  "Boost.Lockfree (BSL-1.0).</p>")
          .arg(QStringLiteral(BEARINGSCOPE_VERSION), QString::fromLatin1(qVersion()),
               QString::fromLatin1(sf_version_string()), QString::fromLatin1(Pa_GetVersionText())));
}

} // namespace bs
