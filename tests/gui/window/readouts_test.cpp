// What the window says must read right at a glance: no bearing the sound cannot give, a file
// of one channel shown as one, messages whose first words matter and that are whole in their
// tooltip, readouts never cut, a lag plot that can show just the possible delays, dialogs
// that fit a small screen, and menu entries that answer.
#include "gui/widgets/elided_label.h"
#include "gui/widgets/graph_widget.h"
#include "gui/widgets/indicator_light.h"
#include "gui/widgets/qt_controls.h"
#include "tests/gui/window/window_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

namespace bs {
namespace {

using namespace test;

// A mono wave file of a second of noise.
fs::path writeMonoNoise(const fs::path &dir) {
  const fs::path file = dir / "mono.wav";
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE *mono = sf_open(file.c_str(), SFM_WRITE, &info);
  EXPECT_NE(mono, nullptr);
  if (mono != nullptr) {
    const std::vector<std::int16_t> samples = delayedNoise(44100, 0, 5);
    sf_writef_short(mono, samples.data(), 44100);
    sf_close(mono);
  }
  return file;
}

// The bearing box as a number; NaN while it shows none.
double bearingShown(const Controls &c) {
  bool ok = false;
  const double degrees = c.bearingBox->text().toDouble(&ok);
  return ok ? degrees : std::nan("");
}

// Plays `file` correlating, to its end.
void playToItsEnd(Window &w, const fs::path &file) {
  playCorrelating(w, file);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form->playing(); }, 8000));
}

TEST(Readouts, TheBearingBoxShowsNoBearingTheDetectionCannotGive) {
  ScratchDir dir;
  const fs::path near = dir.path() / "near.wav";
  writeDelayedNoise(near, 44100, 10, 1.0);
  // 300 samples is 6.8 ms: more than the 4.55 ms that 1.5 m at 330 m/s allows.
  const fs::path far = dir.path() / "far.wav";
  writeDelayedNoise(far, 44100, 300, 1.0);
  Window w;
  const Controls &c = *w.c;
  ASSERT_NO_FATAL_FAILURE(playToItsEnd(w, near));
  ASSERT_EQ(c.bearingBox->text(), "-2.86");

  playCorrelating(w, far);
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.delayBox->text() == "6.8"; }, 5000));
  EXPECT_EQ(c.bearingBox->text(), "") << "the last bearing is not this detection's";
  EXPECT_TRUE(w.form->statusText().startsWith("No bearing: the delay detected, 6.8 ms"))
      << w.form->statusText().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form->playing(); }, 8000));

  ASSERT_NO_FATAL_FAILURE(playToItsEnd(w, near));
  ASSERT_EQ(c.bearingBox->text(), "-2.86");
  // No peak rises above the highest threshold: the bearing shown can never be renewed.
  c.thresholdEdit->setText("1000");
  EXPECT_EQ(c.bearingBox->text(), "");
  EXPECT_TRUE(w.form->statusText().startsWith("Nothing can be detected"))
      << w.form->statusText().toStdString();
}

TEST(Readouts, AFileOfOneChannelClearsTheLiveDelayAndSaysSoFirst) {
  ScratchDir dir;
  const fs::path mono = writeMonoNoise(dir.path());
  Window w;
  const Controls &c = *w.c;
  w.source->setBearingDegrees(30.0);
  c.correlateCheck->setChecked(true);
  QTest::mouseClick(c.startCaptureButton, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.bearingBox->text() == "29.93"; }, 5000));
  ASSERT_TRUE(c.triggerLight->value());
  play(w, mono);
  EXPECT_TRUE(w.form->statusText().startsWith("mono.wav has one channel"))
      << w.form->statusText().toStdString();
  EXPECT_TRUE(c.lagPlot->points().isEmpty());
  EXPECT_EQ(c.delayBox->text(), "");
  EXPECT_EQ(c.bearingBox->text(), "");
  EXPECT_FALSE(c.triggerLight->value());
  while (w.form->playing()) {
    EXPECT_EQ(c.bearingBox->text(), "");
    QTest::qWait(50);
  }
}

TEST(Readouts, TheStatusLineShowsTheWordsThatMatterFirstAndTheWholeTextInItsTooltip) {
  ScratchDir dir;
  const fs::path mono = writeMonoNoise(dir.path());
  Window w;
  w.form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
  trigger(*w.form, "zoom75");
  w.form->resize(640, 480);
  QTest::mouseClick(w.c->startCaptureButton, Qt::LeftButton);
  play(w, mono);
  QTest::qWait(50);
  auto *message = w.form->statusBar()->findChild<ElidedLabel *>("statusMessage");
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->fullText().contains("not analysed until the file ends"));
  EXPECT_FALSE(message->showsAll()) << "the window is narrower than the message";
  EXPECT_TRUE(message->text().startsWith("mono.wav has one channel"))
      << message->text().toStdString();
  EXPECT_TRUE(message->text().endsWith(QChar(0x2026)));
  EXPECT_EQ(message->toolTip(), message->fullText());
  // The message and the places beside it share the line without covering each other.
  const auto places = w.form->statusBar()->findChildren<ElidedLabel *>();
  for (const ElidedLabel *a : places) {
    for (const ElidedLabel *b : places) {
      if (a != b && a->isVisible() && b->isVisible() && !a->text().isEmpty() &&
          !b->text().isEmpty()) {
        EXPECT_FALSE(a->geometry().intersects(b->geometry()))
            << a->objectName().toStdString() << " over " << b->objectName().toStdString();
      }
    }
  }
}

TEST(Readouts, TheLevelReadoutsShowTheirWholeValueAtEveryScale) {
  Window w;
  w.form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
  for (const char *scale : {"zoom100", "zoom75", "zoom200", "zoom100"}) {
    trigger(*w.form, scale);
    for (QtDecimalEdit *box : {w.c->decibelBoxes[0], w.c->rmsBoxes[1]}) {
      for (const double value : {-100.0, 0.45, 999.99}) {
        box->setValue(value);
        const QLineEdit *line = box->findChild<QLineEdit *>();
        EXPECT_LE(line->fontMetrics().horizontalAdvance(box->text()) + 4,
                  line->contentsRect().width())
            << box->objectName().toStdString() << " " << value << " at " << scale;
      }
    }
  }
  // A value that fits is shown in the readout's own font.
  w.c->decibelBoxes[0]->setValue(7.0);
  EXPECT_EQ(w.c->decibelBoxes[0]->findChild<QLineEdit *>()->font().pixelSize(), 19);
}

TEST(Readouts, TheLagPlotShowsJustThePossibleDelaysAndStillReadsThem) {
  ScratchDir dir;
  const fs::path file = dir.path() / "near.wav";
  writeDelayedNoise(file, 44100, 10, 1.0);
  Window w;
  GraphWidget *plot = w.c->lagPlot;
  w.form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
  ASSERT_NO_FATAL_FAILURE(playToItsEnd(w, file));
  EXPECT_NEAR(plot->xAxis->range().upper, 92.88, 0.05);
  QAction *reachable = actionNamed(*w.form, "lagPlotReachableOnly");
  ASSERT_NE(reachable, nullptr);
  EXPECT_EQ(reachable->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
  reachable->trigger();
  // 1.5 m at 330 m/s: 4.55 ms either way, and half as much again around it.
  EXPECT_NEAR(plot->xAxis->range().lower, -6.82, 0.01);
  EXPECT_NEAR(plot->xAxis->range().upper, 6.82, 0.01);
  plot->replot();
  const QPoint onPeak(static_cast<int>(std::lround(plot->xAxis->coordToPixel(0.2268))),
                      plot->axisRect()->rect().center().y());
  EXPECT_TRUE(plot->readoutAt(onPeak).startsWith("0.227 ms"))
      << plot->readoutAt(onPeak).toStdString();
  // A new geometry moves the view with the possible delays.
  w.c->separationEdit->setText("3");
  EXPECT_NEAR(plot->xAxis->range().upper, 13.64, 0.01);
  reachable->trigger();
  EXPECT_NEAR(plot->xAxis->range().upper, 92.88, 0.05);
}

TEST(Readouts, AHigherRateSaysTheBandsStillEndWhereTheyWere) {
  Window w;
  w.c->sampleRateEdit->setValue(96000);
  EXPECT_TRUE(w.form->statusText().startsWith(
      "Digitizing rate 96000: the Filter bands still end at 25.5 kHz"))
      << w.form->statusText().toStdString();
  w.c->bandPresetButtons[0]->click();
  EXPECT_TRUE(w.c->bandSliders[17]->isVisibleTo(w.c->bandSliders[17]->parentWidget()))
      << "a preset lays them out to 48 kHz";
}

TEST(Readouts, TheSimulatedSourceFollowsSpeedSound) {
  Window w;
  const Controls &c = *w.c;
  w.source->setBearingDegrees(-75.0);
  trigger(*w.form, "subsampleDelay");
  c.correlateCheck->setChecked(true);
  QTest::mouseClick(c.startCaptureButton, Qt::LeftButton);
  const auto near = [&](double degrees) {
    return QTest::qWaitFor([&] { return std::abs(bearingShown(c) - degrees) < 1.0; }, 8000);
  };
  ASSERT_TRUE(near(-75.0)) << c.bearingBox->text().toStdString();
  c.speedOfSoundEdit->setText("1500");
  EXPECT_TRUE(near(-75.0)) << "in water the source is still found where it is: "
                           << c.bearingBox->text().toStdString();
}

TEST(Readouts, HowItWorksKeepsItsTextClearOfItsDrawingAndFitsTheScreen) {
  Window w;
  w.form->show();
  const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
  bool looked = false;
  QTimer::singleShot(50, [&] {
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    looked = true;
    const QWidget *drawing = dialog->findChild<QWidget *>("howItWorksDrawing");
    const auto *text = dialog->findChild<QTextBrowser *>("howItWorksText");
    ASSERT_NE(drawing, nullptr);
    ASSERT_NE(text, nullptr);
    const QRect drawn(drawing->mapTo(dialog, QPoint(0, 0)), drawing->size());
    const QRect written(text->mapTo(dialog, QPoint(0, 0)), text->size());
    EXPECT_FALSE(drawn.intersects(written));
    EXPECT_GT(written.height(), 100);
    EXPECT_LE(dialog->width(), room.width());
    EXPECT_LE(dialog->height(), room.height());
    EXPECT_TRUE(text->toPlainText().contains("Peak Detect Threshold"));
    dialog->reject();
  });
  QAction *help = menuEntry(*w.form, "&Help", "&How it works");
  ASSERT_NE(help, nullptr);
  help->trigger();
  EXPECT_TRUE(looked);
}

TEST(Readouts, TheShortcutsDialogNamesEveryShortcut) {
  Window w;
  QString shown;
  QTimer::singleShot(0, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shown = box->text();
    box->accept();
  });
  menuEntry(*w.form, "&Help", "&Keyboard shortcuts")->trigger();
  for (const char *key : {"Ctrl+R", "Ctrl+T", "Ctrl+S", "Ctrl+E", "Ctrl+O", "Esc", "Ctrl+H",
                          "Ctrl+G", "Ctrl+L", "Ctrl+Q", "Ctrl+0"}) {
    EXPECT_TRUE(shown.contains(QString::fromLatin1(key))) << key;
  }
}

TEST(Readouts, OpenWaveFolderSaysWhereTheFolderIsWhenNothingCanShowIt) {
  ScratchDir dir;
  Window w;
  w.recordInto(dir.path());
  // No file manager can be started without a path to find one on.
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", "");
  trigger(*w.form, "openWaveFolder");
  qputenv("PATH", path);
  EXPECT_TRUE(w.form->statusText().startsWith(
      QString("Wave folder: %1").arg(QString::fromStdString(dir.path().string()))))
      << w.form->statusText().toStdString();
  EXPECT_TRUE(w.form->statusText().endsWith("(no file manager could be started to show it)."));
  w.c->baseFolderEdit->setText(QString::fromStdString((dir.path() / "later" / "").string()));
  trigger(*w.form, "openWaveFolder");
  EXPECT_TRUE(w.form->statusText().startsWith("No wave folder"))
      << w.form->statusText().toStdString();
}

} // namespace
} // namespace bs
