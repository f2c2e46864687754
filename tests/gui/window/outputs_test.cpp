// What the window writes and shows, tried as another user of a shared folder, a full disk and
// a decimal-comma locale would try it: settings files, the bearing history's CSV and
// picture, and the array window's picture.
#include "gui/widgets/indicator_light.h"
#include "gui/window/array_window.h"
#include "gui/window/bearing_history_window.h"
#include "session/settings_file.h"
#include "tests/gui/array_runs.h"
#include "tests/gui/window/window_fixture.h"
#include "tests/support/decimal_comma.h"
#include "tests/support/file_traps.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace bs {
namespace {

using namespace test;

// A few detections in the history, at 20 degrees.
void fillHistory(BearingHistoryWindow &history) {
  double now = 0.0;
  history.setClock([&now] { return now; });
  CorrelationInputs inputs;
  inputs.rate = 44100;
  for (const double at : {0.5, 1.0, 1.5}) {
    now = at;
    CorrelationRun run;
    run.peakValue = 812.25;
    run.detected = true;
    run.delayMs = -1.5567;
    run.bearingDeg = 20.125;
    history.record(run, inputs, static_cast<std::int64_t>(at * 44100), {}, {});
  }
  history.setClock([] { return 2.0; });
}

QString qPath(const fs::path &path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// One of the window's outputs: saves to `path` and tells what the window said.
struct Output {
  const char *name;
  const char *suffix;
  std::function<QString(Window &, const fs::path &)> save;
};

const Output kOutputs[] = {
    {"settings", ".ini",
     [](Window &w, const fs::path &path) {
       w.form->setSettingsFileChooser([path](bool) { return qPath(path); });
       trigger(*w.form, "saveSettings");
       return w.form->statusText();
     }},
    {"history CSV", ".csv",
     [](Window &w, const fs::path &path) {
       BearingHistoryWindow &history = historyOf(w);
       history.setSaveChooser([path](auto &, auto &, auto &) { return qPath(path); });
       history.saveRows();
       return history.saveNote();
     }},
    {"history PNG", ".png",
     [](Window &w, const fs::path &path) {
       BearingHistoryWindow &history = historyOf(w);
       history.setSaveChooser([path](auto &, auto &, auto &) { return qPath(path); });
       history.savePicture();
       return history.saveNote();
     }},
    {"array PNG", ".png",
     [](Window &w, const fs::path &path) {
       static const ArrayGeometry geometry = square();
       auto *array = w.form->findChild<ArrayWindow *>();
       array->showArray(&geometry);
       array->setSaveChooser([path](auto &, auto &, auto &) { return qPath(path); });
       array->savePicture();
       return array->saveNote();
     }},
};

TEST(WindowOutputs, NoSaveGoesThroughAPlantedLink) {
  Window w;
  fillHistory(historyOf(w));
  for (const Output &output : kOutputs) {
    for (const LinkCase &c : linkCases()) {
      SCOPED_TRACE(std::string(output.name) + ", " + c.name);
      const TempDir folder;
      const fs::path target = folder.path() / (std::string("saved") + output.suffix);
      const PlantedLink link(c.placement, target);
      const QString said = output.save(w, target);
      EXPECT_TRUE(said.startsWith("Saved") || said.startsWith("Settings saved"))
          << said.toStdString();
      EXPECT_EQ(link.victimHarm(), "");
      EXPECT_FALSE(fs::is_symlink(target));
      EXPECT_GT(fs::file_size(target), 100u);
    }
  }
}

TEST(WindowOutputs, AFullDiskIsNamedAndThePreviousFileStays) {
  const SmallDisk disk(64);
  if (!disk.mounted()) {
    GTEST_SKIP() << disk.skipReason();
  }
  Window w;
  fillHistory(historyOf(w));
  for (const Output &output : kOutputs) {
    writeText(disk.path() / output.name, "previous\n");
  }
  disk.fill();
  const auto before = namesIn(disk.path());
  for (const Output &output : kOutputs) {
    SCOPED_TRACE(output.name);
    const QString said = output.save(w, disk.path() / output.name);
    EXPECT_TRUE(said.contains("No space left on device")) << said.toStdString();
    EXPECT_EQ(fileText(disk.path() / output.name), "previous\n");
  }
  EXPECT_EQ(namesIn(disk.path()), before) << "a temporary was left";
}

// A file's name is shown as text, never read as markup.
TEST(WindowOutputs, NamesAreShownAsText) {
  const TempDir folder;
  Window w;
  const fs::path marked = folder.path() / "<b>site<br>&amp;.ini";
  writeText(marked, "[transducers]\nseparation = -1\n");
  w.form->setSettingsFileChooser([&](bool) { return qPath(marked); });
  trigger(*w.form, "openSettings");
  const auto *box = w.form->findChild<QMessageBox *>(QStringLiteral("settingsMessage"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_TRUE(box->text().contains("Not all of <b>site<br>&amp;.ini could be applied"))
      << box->text().toStdString();
  for (const QLabel *label : w.form->statusBar()->findChildren<QLabel *>()) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
  }

  BearingHistoryWindow &history = historyOf(w);
  fillHistory(history);
  const fs::path rows = folder.path() / "<i>runs<br>.csv";
  history.setSaveChooser([&](auto &, auto &, auto &) { return qPath(rows); });
  history.saveRows();
  EXPECT_TRUE(fs::is_regular_file(rows)) << history.saveNote().toStdString();
  EXPECT_EQ(history.saveNote(), "Saved 3 correlation runs as <i>runs<br>.csv.");
  for (const QLabel *label : history.findChildren<QLabel *>()) {
    if (label->text().contains("runs")) {
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
  }
}

// printf follows the locale the toolkit sets from the environment; the boxes' pictures and
// every file keep their point.
TEST(WindowOutputs, NumbersKeepTheirPointInADecimalCommaLocale) {
  const DecimalCommaScope locale;
  if (locale.skipReason()) {
    GTEST_SKIP() << *locale.skipReason();
  }
  const TempDir folder;
  const fs::path file = folder.path() / "ten_samples.wav";
  writeDelayedNoise(file, 44100, 10, 1.5);
  Window w;
  playCorrelating(w, file);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.c->triggerLight->value(); }, 5000));
  EXPECT_EQ(w.c->delayBox->text(), ".23");
  EXPECT_EQ(w.c->bearingBox->text(), "-2.86");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form->playing(); }, 5000));

  w.c->separationEdit->setText("1.25");
  const fs::path settings = folder.path() / "site.ini";
  kOutputs[0].save(w, settings);
  const std::string text = fileText(settings).value_or("");
  EXPECT_NE(text.find("\nseparation = 1.25\n"), std::string::npos) << text;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("#") && !line.starts_with("gains_db")) {
      EXPECT_EQ(line.find(','), std::string::npos) << line;
    }
  }

  BearingHistoryWindow &history = historyOf(w);
  fillHistory(history);
  kOutputs[1].save(w, folder.path() / "runs.csv");
  const std::string rows = fileText(folder.path() / "runs.csv").value_or("");
  EXPECT_NE(rows.find("\n1.000000,-1.5567,812.2,1,20.12,,,,\n"), std::string::npos) << rows;
}

} // namespace
} // namespace bs
