// Settings files in the window: File > Save settings as... and Open settings..., the values
// going into the controls as the operator would put them, and a file that is partly wrong.
#include "gui/widgets/block_size_stepper.h"
#include "gui/widgets/qt_controls.h"
#include "session/settings_file.h"
#include "tests/gui/window/window_fixture.h"

#include <QAction>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <fstream>

namespace bs {
namespace {

using namespace test;

// Saves through the menu, as if the file were chosen in the dialog.
void saveThroughMenu(MainForm &form, const fs::path &file) {
  form.setSettingsFileChooser([file](bool) { return QString::fromStdString(file.string()); });
  trigger(form, "saveSettings");
}

void openThroughMenu(MainForm &form, const fs::path &file) {
  form.setSettingsFileChooser([file](bool) { return QString::fromStdString(file.string()); });
  trigger(form, "openSettings");
}

QString messageShown(MainForm &form) {
  const auto *box = form.findChild<QMessageBox *>(QStringLiteral("settingsMessage"));
  return box != nullptr ? box->text() : QString();
}

TEST(SettingsFiles, WhatIsSavedOpensIntoAFreshWindowAndEveryReactionRuns) {
  ScratchDir scratch;
  const fs::path file = scratch.path() / "harbour site.ini";
  Window before;
  Controls &c = *before.c;
  c.sampleRateEdit->setValue(48000);
  c.speedOfSoundEdit->setText("1480");
  c.separationEdit->setText("2.25");
  QTest::mouseClick(c.reflectCheck, Qt::LeftButton);
  c.thresholdEdit->setText("350");
  c.blockSizeStepper->stepDown();
  c.blockSizeStepper->stepDown();
  trigger(*before.form, "weighting_phat");
  trigger(*before.form, "subsampleDelay");
  c.baseFolderEdit->setText(QString::fromStdString((scratch.path() / "été waves" / "").string()));
  c.maxFileSizeKbEdit->setValue(5000);
  QTest::mouseClick(c.limitFileSizeCheck, Qt::LeftButton);
  c.lowPassKhzEdit->setValue(3.5);
  c.highPassKhzEdit->setValue(0.25);
  QTest::mouseClick(c.useHighPassCheck, Qt::LeftButton);
  c.bandSliders[3]->setValue(-12);
  c.bandSliders[7]->setValue(6);
  QTest::mouseClick(c.equalizerButton, Qt::LeftButton);
  QTest::mouseClick(c.afcCheck, Qt::LeftButton);
  c.averagingSecondsEdit->setValue(30);
  saveThroughMenu(*before.form, file);
  ASSERT_TRUE(fs::exists(file)) << before.form->statusText().toStdString();
  EXPECT_EQ(before.form->statusText(), "Settings saved to harbour site.ini.");

  Window after;
  const OperatorSettings fresh = after.form->operatorSettings();
  openThroughMenu(*after.form, file);
  EXPECT_EQ(after.form->statusText(), "Settings from harbour site.ini applied.");
  EXPECT_TRUE(messageShown(*after.form).isEmpty()) << messageShown(*after.form).toStdString();
  const OperatorSettings opened = after.form->operatorSettings();
  EXPECT_NE(opened, fresh);
  EXPECT_EQ(opened, before.form->operatorSettings());

  // The reactions of the controls ran: the session and the displays follow them.
  Controls &a = *after.c;
  EXPECT_EQ(a.speedOfSoundEdit->text(), "1480");
  EXPECT_EQ(a.blockSamplesBox->text(), "4096");
  EXPECT_EQ(after.form->session().blockLength(), 4096);
  EXPECT_EQ(a.equalizerButton->text(), c.equalizerButton->text());
  EXPECT_EQ(after.form->session().settings().bands.gainsDb[3], -12);
  EXPECT_EQ(a.maxFileSecondsEdit->value(), c.maxFileSecondsEdit->value());
  EXPECT_FALSE(a.reflectCheck->isChecked());
  EXPECT_TRUE(a.limitFileSizeCheck->isChecked());
}

// The settings a file holds, as the reader takes them.
OperatorSettings settingsIn(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return readSettingsText(text).settings;
}

template <auto member>
void expectKept(const OperatorSettings &read, const OperatorSettings &written, const char *key) {
  if ((read.*member).has_value()) {
    EXPECT_EQ(written.*member, read.*member) << key;
  }
}

TEST(SettingsFiles, OpenThenSaveGivesBackEveryValueAsItWasRead) {
  ScratchDir scratch;
  struct Case {
    const char *name;
    const char *text;
  };
  for (const Case &file : {
           Case{"a size that is no whole number of seconds",
                "[recording]\nsize_limit_kb = 5000\nlimit_on = true\n"},
           Case{"a rate alone", "[input]\nrate = 48000\n"},
           Case{"every section",
                "[transducers]\nspeed_of_sound = 1500.0\nseparation = 2\nreflect = false\n"
                "[correlation]\nthreshold = 400\nblock_size = 4096\nweighting = phat\n"
                "subsample = true\n[recording]\nfolder = \" /srv/w \"\nsize_limit_kb = 123\n"
                "[bands]\ngains_db = -60, -6, 3\nequalizer = false\nlow_pass_khz = 4.25\n"
                "high_pass_khz = 0.3\n[background]\nuse_high_pass = true\n"
                "averaging_seconds = 7\n[input]\nrate = 22050\n"},
       }) {
    SCOPED_TRACE(file.name);
    const fs::path opened = scratch.path() / "opened.ini";
    const fs::path saved = scratch.path() / "saved.ini";
    std::ofstream(opened) << file.text;
    Window w;
    const OperatorSettings before = w.form->operatorSettings();
    openThroughMenu(*w.form, opened);
    ASSERT_EQ(w.form->statusText(), "Settings from opened.ini applied.");
    saveThroughMenu(*w.form, saved);
    const OperatorSettings read = settingsIn(opened);
    const OperatorSettings written = settingsIn(saved);
    expectKept<&OperatorSettings::speedOfSound>(read, written, "speed_of_sound");
    expectKept<&OperatorSettings::separation>(read, written, "separation");
    expectKept<&OperatorSettings::reflect>(read, written, "reflect");
    expectKept<&OperatorSettings::threshold>(read, written, "threshold");
    expectKept<&OperatorSettings::blockSize>(read, written, "block_size");
    expectKept<&OperatorSettings::weighting>(read, written, "weighting");
    expectKept<&OperatorSettings::subsample>(read, written, "subsample");
    expectKept<&OperatorSettings::folder>(read, written, "folder");
    expectKept<&OperatorSettings::sizeLimitKb>(read, written, "size_limit_kb");
    expectKept<&OperatorSettings::limitOn>(read, written, "limit_on");
    expectKept<&OperatorSettings::equalizer>(read, written, "equalizer");
    expectKept<&OperatorSettings::lowPassKhz>(read, written, "low_pass_khz");
    expectKept<&OperatorSettings::highPassKhz>(read, written, "high_pass_khz");
    expectKept<&OperatorSettings::useHighPass>(read, written, "use_high_pass");
    expectKept<&OperatorSettings::averagingSeconds>(read, written, "averaging_seconds");
    expectKept<&OperatorSettings::rate>(read, written, "rate");
    if (read.bandGainsDb) {
      const std::vector<std::int32_t> &gains = *read.bandGainsDb;
      ASSERT_GE(written.bandGainsDb->size(), gains.size());
      EXPECT_TRUE(std::equal(gains.begin(), gains.end(), written.bandGainsDb->begin()));
    }
    if (!read.sizeLimitKb) {
      EXPECT_EQ(written.sizeLimitKb, before.sizeLimitKb) << "the size limit stays as it was";
    }
  }
}

TEST(SettingsFiles, APartlyWrongFileAppliesTheRestAndNamesEveryFaultInOneMessage) {
  ScratchDir scratch;
  const fs::path file = scratch.path() / "typed.ini";
  std::ofstream(file)
      << "[transducers]\r\n"
         "speed_of_sound = 1480\r\n"
         "separation = -1\r\n"
         "colour = red\r\n"
         "[bands]\r\n"
         "gains_db = -60, -6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\r\n"
         "[input]\r\n"
         "device = The board in the van\r\n"
         "rate = 48000\r\n";
  Window w;
  QTest::mouseClick(w.c->startCaptureButton, Qt::LeftButton);
  ASSERT_TRUE(w.form->captureDevice().running());
  openThroughMenu(*w.form, file);

  EXPECT_EQ(w.c->speedOfSoundEdit->text(), "1480");
  EXPECT_EQ(w.c->separationEdit->text(), "1.5");
  EXPECT_EQ(w.c->sampleRateEdit->value(), 44100);
  EXPECT_EQ(w.form->session().settings().bands.gainsDb[1], -6);
  EXPECT_TRUE(w.form->captureDevice().running());
  const QString message = messageShown(*w.form);
  for (const char *expected :
       {"Not all of typed.ini could be applied; the rest was.",
        "\nline 3: separation: \"-1\" is not a number of metres above 0",
        "\nline 4: unknown key colour in [transducers]",
        "\ndevice: no input device is named \"The board in the van\"; capture stays on "
        "Simulated source",
        "\nrate: the digitizing rate stays 44100 while capture runs",
        "\ngains_db: the file gives 20 band gains, the window has 16 bands at its digitizing "
        "rate; the last 4 are left out"}) {
    EXPECT_TRUE(message.contains(QString::fromUtf8(expected))) << expected << " not in\n"
                                                               << message.toStdString();
  }
  EXPECT_EQ(w.form->statusText(), "Settings from typed.ini applied in part: 5 lines not.");
}

TEST(SettingsFiles, AFileThatCannotBeReadChangesNothingAndSaysWhy) {
  ScratchDir scratch;
  Window w;
  const OperatorSettings before = w.form->operatorSettings();
  openThroughMenu(*w.form, scratch.path() / "missing.ini");
  EXPECT_EQ(w.form->operatorSettings(), before);
  EXPECT_TRUE(messageShown(*w.form).contains("missing.ini: No such file or directory"))
      << messageShown(*w.form).toStdString();

  // Cancelling the dialog does nothing at all.
  w.form->setSettingsFileChooser([](bool) { return QString(); });
  trigger(*w.form, "saveSettings");
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

TEST(SettingsFiles, AnArrayIsOpenedFromAFileAndClosedAgain) {
  ScratchDir scratch;
  const fs::path square = scratch.path() / "square.ini";
  std::ofstream(square) << "[transducers]\nspeed_of_sound = 300\n[array]\n"
                           "transducer = 0, 0\ntransducer = 0.5, 0\n"
                           "transducer = 0.5, 0.5\ntransducer = 0, 0.5\n";
  const fs::path pairOnly = scratch.path() / "pair.ini";
  std::ofstream(pairOnly) << "[transducers]\nseparation = 2\n";
  Window w;
  const auto openArray = [&](const fs::path &file) {
    w.form->setSettingsFileChooser([file](bool) { return QString::fromStdString(file.string()); });
    trigger(*w.form, "openArray");
  };

  openArray(pairOnly);
  EXPECT_EQ(w.form->session().arrayGeometry(), nullptr);
  EXPECT_TRUE(messageShown(*w.form).contains("pair.ini gives no array"))
      << messageShown(*w.form).toStdString();

  // Only the array is taken: the file's speed of sound is not.
  openArray(square);
  ASSERT_NE(w.form->session().arrayGeometry(), nullptr);
  EXPECT_EQ(w.form->statusText(), "Listening with the array of square.ini: 4 transducers.");
  EXPECT_EQ(w.c->speedOfSoundEdit->text(), "330");
  EXPECT_EQ(w.source->channels(), 4);

  // While capture runs the array stays; the pair's displays go on from the first two inputs.
  w.recordInto(scratch.path() / "waves");
  w.startRecording();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->session().liveFrames() > 44100; }, 10000));
  trigger(*w.form, "closeArray");
  EXPECT_NE(w.form->session().arrayGeometry(), nullptr);
  EXPECT_TRUE(w.form->statusText().contains("press Stop A/D"))
      << w.form->statusText().toStdString();
  EXPECT_GT(w.c->rmsBoxes[0]->value(), 0.0);
  QTest::mouseClick(w.c->stopCaptureButton, Qt::LeftButton);
  std::vector<fs::path> files;
  for (const auto &entry : fs::directory_iterator(scratch.path() / "waves")) {
    files.push_back(entry.path());
  }
  ASSERT_EQ(files.size(), 1U);
  SF_INFO info{};
  SNDFILE *recorded = sf_open(files.front().c_str(), SFM_READ, &info);
  ASSERT_NE(recorded, nullptr);
  sf_close(recorded);
  EXPECT_EQ(info.channels, 4) << "every transducer's channel is recorded";

  // A file of two channels plays for the pair, and the window says why the array hears none.
  const fs::path stereo = scratch.path() / "pair.wav";
  writeDelayedNoise(stereo, 44100, 10, 0.5);
  play(w, stereo);
  EXPECT_TRUE(w.form->statusText().contains(
      "without the array: the array needs 4 channels and the file has 2"))
      << w.form->statusText().toStdString();
  menuEntry(*w.form, "&File", "&Stop playing")->trigger();

  trigger(*w.form, "closeArray");
  EXPECT_EQ(w.form->session().arrayGeometry(), nullptr);
  EXPECT_EQ(w.source->channels(), 2);
  EXPECT_TRUE(w.form->statusText().contains("without an array"));
}

} // namespace
} // namespace bs
