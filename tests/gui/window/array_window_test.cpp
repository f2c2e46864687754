// The array's window beside the main one: opened from the View menu, it says how to get an
// array while there is none, collects runs shown or not, shows the newest in words, fades
// and drops the old by the clock, reads under the pointer in any locale and saves what it
// shows.
#include "gui/window/array_window.h"
#include "tests/gui/array_runs.h"
#include "tests/gui/widgets/test_support.h"
#include "tests/gui/window/window_fixture.h"
#include "tests/support/decimal_comma.h"

#include <QDir>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace bs {
namespace {

using namespace test;

const ArrayGeometry kSquare = square();
const ArrayGeometry kTwoPairs = twoPairs();
const ArrayGeometry kPair = pair();

BearingFix fixAt(PlanePoint place) { return test::fixAt(place, 12.5, 0.75, 91.6); }

BearingFix noFix(NoFix reason) {
  BearingFix fix;
  fix.reason = reason;
  return fix;
}

ArrayWindow &arrayOf(Window &w) {
  auto *array = w.form->findChild<ArrayWindow *>();
  EXPECT_NE(array, nullptr);
  return *array;
}

TEST(ArrayWindow, OpensFromTheViewMenuAndSaysHowToGetAnArray) {
  Window w;
  ArrayWindow &array = arrayOf(w);
  EXPECT_FALSE(array.isVisible());
  QAction *open = menuEntry(*w.form, "&View", "&Array");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
  open->trigger();
  EXPECT_TRUE(array.isVisible());
  EXPECT_TRUE(array.showsMessage());
  EXPECT_EQ(array.messageText(),
            "No array. Open the [array] section of a settings file (File > Open array... or File > "
            "Open settings...) or start with --array FILE.");
  // Runs of no array are nothing to show; an array brings the plots.
  array.addRun(runOf(1.0, {directionOf(30.0, 1.0, 700.0, true)}), {});
  EXPECT_TRUE(array.trail().empty());
  array.showArray(&kSquare);
  EXPECT_FALSE(array.showsMessage());
  EXPECT_EQ(array.statusText(), "No runs of the array yet.");
  // Closing only hides it.
  array.close();
  EXPECT_FALSE(array.isVisible());
  EXPECT_EQ(w.form->findChild<ArrayWindow *>(), &array);
  array.showArray(nullptr);
  EXPECT_TRUE(array.showsMessage());
}

// The window listening with an array on the simulated source: the runs the session reports
// reach the array's window, shown or not, with the responses while it is in sight.
TEST(ArrayWindow, ShowsWhatTheSessionHearsWithAnArray) {
  ScratchDir scratch;
  const fs::path file = scratch.path() / "square.ini";
  std::ofstream(file) << "[array]\ntransducer = -0.25, -0.25\ntransducer = 0.25, -0.25\n"
                         "transducer = 0.25, 0.25\ntransducer = -0.25, 0.25\n";
  Window w;
  ArrayWindow &array = arrayOf(w);
  w.form->setSettingsFileChooser([&](bool) { return QString::fromStdString(file.string()); });
  trigger(*w.form, "openArray");
  ASSERT_NE(w.form->session().arrayGeometry(), nullptr) << w.form->statusText().toStdString();
  EXPECT_FALSE(array.showsMessage());
  w.source->setPath(circlingPath({0.0, 0.0}, 100.0, 60.0, 0.0));
  QTest::mouseClick(w.c->startCaptureButton, Qt::LeftButton);
  const auto detected = [&] {
    return !array.trail().empty() && array.trail().runs().back().directions[0].detected;
  };
  ASSERT_TRUE(QTest::qWaitFor(detected, 10000));
  EXPECT_FALSE(array.isVisible()) << "it collects while closed";
  EXPECT_NEAR(*array.trail().runs().back().directions[0].azimuthDeg, 60.0, 3.0);

  trigger(*w.form, "arrayAction");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&array));
  const std::size_t before = array.trail().size();
  ASSERT_TRUE(QTest::qWaitFor([&] { return array.trail().size() >= before + 2; }, 10000));
  QTest::qWait(300);
  EXPECT_TRUE(array.statusText().startsWith("Azimuth 6") ||
              array.statusText().startsWith("Azimuth 5"))
      << array.statusText().toStdString();
  // The response shown peaks where the source is.
  const ArrayResponseWidget::Dial dial = array.response().dialOf(0);
  const PlanePoint toward = compassVector(60.0);
  const QString reading = array.response().readoutAt(
      dial.centre + QPointF(toward.x * dial.radius / 2, -toward.y * dial.radius / 2));
  ASSERT_TRUE(reading.startsWith("60.0\u00b0, power ")) << reading.toStdString();
  EXPECT_GT(reading.mid(reading.lastIndexOf(' ') + 1).toInt(), 500) << reading.toStdString();
  QTest::mouseClick(w.c->stopCaptureButton, Qt::LeftButton);
}

TEST(ArrayWindow, SaysTheNewestRunInWords) {
  const struct {
    const char *name;
    const ArrayGeometry &geometry;
    ArrayRun run;
    const char *text;
  } cases[] = {
      {"detected", kSquare, runOf(1, {directionOf(123.44, 0.3, 812.4, true)}),
       "Azimuth 123.4 deg \u00b1 0.30, power 812, detected"},
      {"below threshold", kSquare, runOf(1, {directionOf(7.0, 12.0, 310.0, false)}),
       "Azimuth 7.0 deg \u00b1 12, power 310, below threshold"},
      {"no direction", kSquare, runOf(1, {directionOf(std::nullopt, 0.0, 0.0, false)}),
       "No direction: nothing in the block correlates"},
      {"two-sided", kPair, runOf(1, {directionOf(30.0, 0.0004, 990.0, true, true)}),
       "Azimuth 30.0 deg \u00b1 < 0.001, power 990, detected, two-sided (or 150.0 deg behind "
       "the line)"},
      {"fix", kTwoPairs,
       runOf(1, {directionOf(26.6, 0.05, 800.0, true), directionOf(333.4, 0.05, 810.0, true)},
             fixAt({-0.04, 100.0})),
       "Group 1: azimuth 26.6 deg \u00b1 0.050, power 800, detected\n"
       "Group 2: azimuth 333.4 deg \u00b1 0.050, power 810, detected\n"
       "Fix at x 0.0 m, y 100.0 m, 2-sigma ellipse 12 by 0.75 m, major axis at 92 deg."},
      {"behind", kTwoPairs,
       runOf(1, {directionOf(200.0, 1, 800, true), directionOf(160.0, 1, 800, true)},
             noFix(NoFix::Behind)),
       "Group 1: azimuth 200.0 deg \u00b1 1.0, power 800, detected\n"
       "Group 2: azimuth 160.0 deg \u00b1 1.0, power 800, detected\n"
       "No fix: the bearings cross behind a group."},
      {"shallow", kTwoPairs,
       runOf(1, {directionOf(90.0, 1, 800, true), directionOf(91.0, 1, 800, true)},
             noFix(NoFix::Shallow)),
       "Group 1: azimuth 90.0 deg \u00b1 1.0, power 800, detected\n"
       "Group 2: azimuth 91.0 deg \u00b1 1.0, power 800, detected\n"
       "No fix: the bearings cross at less than 5 deg."},
      {"one heard", kTwoPairs,
       runOf(1, {directionOf(90.0, 1, 800, true), directionOf(91.0, 1, 100, false)},
             noFix(NoFix::TooFewBearings)),
       "Group 1: azimuth 90.0 deg \u00b1 1.0, power 800, detected\n"
       "Group 2: azimuth 91.0 deg \u00b1 1.0, power 100, below threshold\n"
       "No fix: fewer than two groups detected the sound."},
  };
  // Points before the decimals in every locale.
  const DecimalCommaScope comma;
  Window w;
  ArrayWindow &array = arrayOf(w);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    array.showArray(&c.geometry);
    array.addRun(c.run, {});
    array.present();
    EXPECT_EQ(array.statusText().toStdString(), c.text);
  }
}

TEST(ArrayWindow, CollectsWhileClosedFadesAndDropsTheOldByTheClock) {
  Window w;
  ArrayWindow &array = arrayOf(w);
  double now = 0.0;
  array.setClock([&now] { return now; });
  array.showArray(&kSquare);
  for (int i = 0; i < 10; ++i) {
    now = i;
    array.addRun(runOf(i, {directionOf(45.0, 0.5, 800.0, true)}), {});
  }
  EXPECT_FALSE(array.isVisible());
  EXPECT_EQ(array.trail().size(), 10u);
  array.present();
  EXPECT_EQ(array.plan().frame().toS, 9.0);
  EXPECT_EQ(array.plan().frame().fromS, 9.0 - 300.0);
  // Past the span the newest is no longer news; past the longest span it is gone.
  now = 9.0 + 301.0;
  array.present();
  EXPECT_EQ(array.statusText(), "No runs of the array in the last 5 min.");
  EXPECT_EQ(array.trail().size(), 10u);
  array.setSpanMinutes(15);
  EXPECT_TRUE(array.statusText().startsWith("Azimuth 45.0 deg"))
      << array.statusText().toStdString();
  now = 9.0 + ArrayTrail::kKeptSeconds + 1.0;
  array.present();
  EXPECT_TRUE(array.trail().empty());
  // Another array starts afresh.
  now += 1.0;
  array.addRun(runOf(100.0, {directionOf(45.0, 0.5, 800.0, true)}), {});
  array.showArray(&kTwoPairs);
  EXPECT_TRUE(array.trail().empty());
  EXPECT_EQ(array.statusText(), "No runs of the array yet.");
}

// A steered response costs a search round the circle: it is asked for only while the window
// is in sight, and no more often than the plots follow the runs.
TEST(ArrayWindow, AsksForResponsesOnlyWhenItShowsThem) {
  Window w;
  ArrayWindow &array = arrayOf(w);
  double now = 10.0;
  array.setClock([&now] { return now; });
  array.showArray(&kSquare);
  EXPECT_FALSE(array.wantsResponses());
  array.present();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&array));
  EXPECT_TRUE(array.wantsResponses());
  const std::vector<std::vector<double>> responses(1, std::vector<double>(kResponseParts, 300.0));
  array.addRun(runOf(1.0, {directionOf(45.0, 0.5, 800.0, true)}), responses);
  EXPECT_FALSE(array.wantsResponses());
  now += 0.25;
  EXPECT_TRUE(array.wantsResponses());
  array.close();
  EXPECT_FALSE(array.wantsResponses());
}

// The pointer on the window's plots reads what lies beneath it, with points before the
// decimals whatever the locale.
TEST(ArrayWindow, ThePointerReadsThePlotsInAnyLocale) {
  const DecimalCommaScope comma;
  if (comma.skipReason()) {
    GTEST_SKIP() << *comma.skipReason();
  }
  Window w;
  ArrayWindow &array = arrayOf(w);
  array.showArray(&kTwoPairs);
  array.setThreshold(500.0);
  std::vector<std::vector<double>> responses(2, std::vector<double>(kResponseParts, 250.0));
  array.addRun(
      runOf(12.5, {directionOf(26.565, 0.05, 800.0, true), directionOf(333.435, 0.05, 810.0, true)},
            fixAt({0.0, 100.0})),
      responses);
  array.present();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&array));
  ArrayPlanWidget &plan = array.plan();
  const QPoint onFix = plan.pixelOf({0.0, 100.0}).toPoint();
  const QImage before = plan.grab().toImage();
  QTest::mouseMove(&plan, onFix);
  const QString reading = plan.readoutAt(onFix);
  EXPECT_TRUE(reading.contains("fix at 0.0, 100.0 m, 12.5 s into the stream"))
      << reading.toStdString();
  EXPECT_TRUE(reading.contains("2-sigma ellipse 12 by 0.75 m")) << reading.toStdString();
  // The reading is drawn beside the pointer, in the tooltip's colours.
  const QImage after = plan.grab().toImage();
  const QColor box = plan.palette().color(QPalette::ToolTipBase);
  int boxPixels = 0;
  for (int y = std::max(0, onFix.y() - 120); y < std::min(after.height(), onFix.y() + 120); ++y) {
    for (int x = 0; x < after.width(); ++x) {
      boxPixels += after.pixel(x, y) != before.pixel(x, y) && QColor(after.pixel(x, y)) == box;
    }
  }
  EXPECT_GT(boxPixels, 500);

  ArrayResponseWidget &response = array.response();
  const ArrayResponseWidget::Dial dial = response.dialOf(1);
  const QString onDial = response.readoutAt(dial.centre + QPointF(0.0, -dial.radius / 2));
  EXPECT_EQ(onDial, "group 2: 0.0\u00b0, power 250");
}

TEST(ArrayWindow, SavesThePlotsAsShown) {
  ScratchDir dir;
  Window w;
  ArrayWindow &array = arrayOf(w);
  array.showArray(&kTwoPairs);
  array.addRun(runOf(1.0,
                     {directionOf(26.6, 0.5, 800.0, true), directionOf(333.4, 0.5, 810.0, true)},
                     fixAt({0.0, 100.0})),
               {});
  array.present();
  QStringList suggested;
  fs::path chosen = dir.path() / "array.png";
  array.setSaveChooser([&](const QString &, const QString &name, const QString &) {
    suggested << name;
    return QString::fromStdString(chosen.string());
  });
  array.savePicture();
  const QImage saved(QString::fromStdString(chosen.string()));
  ASSERT_FALSE(saved.isNull()) << array.saveNote().toStdString();
  EXPECT_EQ(array.saveNote(), "Saved the picture as array.png.");
  EXPECT_GT(saved.width(), 400);
  EXPECT_GT(saved.height(), 300);
  // The fix is in the picture where the plan draws it.
  // The picture is of the page that holds the title, the plots and the words.
  const QWidget *page = array.findChild<QLabel *>("arrayTitle")->parentWidget();
  const QPoint inPicture = array.plan().mapTo(page, array.plan().pixelOf({0.0, 100.0}).toPoint());
  bool reddish = false;
  for (int dx = -2; dx <= 2; ++dx) {
    reddish |= testing::isReddish(saved.pixel(inPicture + QPoint(dx, 0)));
  }
  EXPECT_TRUE(reddish);
  ASSERT_EQ(suggested.size(), 1);
  EXPECT_TRUE(suggested[0].startsWith(QDir::homePath() + "/array-")) << suggested[0].toStdString();
  // A folder that is not there: the reason, and the picture saved before stays.
  chosen = dir.path() / "missing" / "array.png";
  array.savePicture();
  EXPECT_TRUE(array.saveNote().startsWith("Cannot save array.png: "))
      << array.saveNote().toStdString();
}

} // namespace
} // namespace bs
