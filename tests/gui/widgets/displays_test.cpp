#include "gui/widgets/block_size_stepper.h"
#include "gui/widgets/graph_widget.h"
#include "gui/widgets/indicator_light.h"
#include "gui/widgets/level_meter_widget.h"
#include "gui/widgets/repaint_throttle.h"
#include "gui/widgets/spectrogram_widget.h"
#include "gui/widgets/spectrum_view.h"
#include "gui/widgets/wide_polyline.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace bs {
namespace {

using testing::FixedSpectrum;

using testing::bufferOf;

// A buffer of constant samples, so the peak is known exactly.
StreamBuffer constantPairs(std::int16_t left, std::int16_t right, std::size_t frames = 1024) {
  std::vector<std::int16_t> samples(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    samples[2 * i] = left;
    samples[2 * i + 1] = right;
  }
  return bufferOf(samples);
}

TEST(LevelMeterWidget, ReadsTheChosenSideOfEachPair) {
  struct Case {
    ChannelMode mode;
    ChannelChoice channel;
    std::int16_t left;
    std::int16_t right;
    double expectedDb;
  };
  const double halfScale = 20.0 * std::log10(16384.0 / 32768.0);
  const Case cases[] = {
      {ChannelMode::Stereo, ChannelChoice::Left, 16384, 0, halfScale},
      {ChannelMode::Stereo, ChannelChoice::Right, 16384, 0, LevelMeterWidget::kFloorDb},
      {ChannelMode::Stereo, ChannelChoice::Right, 0, -16384, halfScale},
      {ChannelMode::Mono, ChannelChoice::Both, 100, -16384, halfScale},
      // Mono reads both sides whatever channel is left set.
      {ChannelMode::Mono, ChannelChoice::Left, 0, 16384, halfScale},
      {ChannelMode::Stereo, ChannelChoice::Left, -32768, 0, 0.0},
      {ChannelMode::Stereo, ChannelChoice::Left, 1, 0, LevelMeterWidget::kFloorDb},
  };
  for (const Case &c : cases) {
    LevelMeterWidget meter;
    meter.setMode(c.mode);
    meter.setChannel(c.channel);
    meter.feed(constantPairs(c.left, c.right));
    EXPECT_NEAR(meter.shownDb(), c.expectedDb, 1e-9) << c.left << " " << c.right;
  }
}

TEST(LevelMeterWidget, JumpsUpAtOnceAndFallsOneStepPerFeed) {
  LevelMeterWidget meter;
  meter.feed(constantPairs(32767, 0));
  const double loud = meter.shownDb();
  for (int feed = 1; feed <= 5; ++feed) {
    meter.feed(constantPairs(0, 0));
    EXPECT_NEAR(meter.shownDb(), loud - feed * 1.0, 1e-9);
  }
  meter.feed(constantPairs(32767, 0));
  EXPECT_NEAR(meter.shownDb(), loud, 1e-9);
  for (int feed = 0; feed < 200; ++feed) {
    meter.feed(constantPairs(0, 0));
  }
  EXPECT_EQ(meter.shownDb(), LevelMeterWidget::kFloorDb);
}

TEST(LevelMeterWidget, DisabledShowsNothingAndOddBuffersAreSafe) {
  LevelMeterWidget meter;
  meter.resize(409, 25);
  meter.feed(constantPairs(20000, 20000));
  meter.setEnabled(false);
  EXPECT_EQ(meter.shownDb(), LevelMeterWidget::kFloorDb);
  meter.feed(constantPairs(20000, 20000));
  EXPECT_EQ(meter.shownDb(), LevelMeterWidget::kFloorDb);
  EXPECT_FALSE(meter.grab().isNull());

  meter.setEnabled(true);
  meter.feed(StreamBuffer{});
  StreamBuffer odd(7); // three samples and a byte: one whole pair
  odd.samples()[0] = 16384;
  odd.samples()[2] = 32767;
  meter.feed(odd);
  EXPECT_NEAR(meter.shownDb(), 20.0 * std::log10(0.5), 1e-9);
  EXPECT_FALSE(meter.grab().isNull());
}

// The column of the topmost trace pixel: where a lone full-scale line is drawn.
int peakColumn(const QImage &image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qGreen(pixel) > 150 && qRed(pixel) < 120) {
        return x;
      }
    }
  }
  return -1;
}

TEST(SpectrumView, PlacesLinesOnALogarithmicFrequencyAxis) {
  // 1000 Hz steps (rate 256000 over 256 points); lines at 1, 10 and 100 kHz.
  std::vector<int> columns;
  for (std::size_t bin : {1u, 10u, 100u}) {
    std::vector<std::int16_t> values(256, 0);
    values[2 * bin] = 32767;
    FixedSpectrum spectrum{256000, 256, values};
    SpectrumView view;
    view.resize(400, 200);
    view.showSpectrum(spectrum.lines());
    columns.push_back(peakColumn(view.grab().toImage()));
  }
  ASSERT_GT(columns[0], 0);
  EXPECT_LT(columns[0], columns[1]);
  EXPECT_NEAR(columns[2] - columns[1], columns[1] - columns[0], 2);
}

TEST(SpectrumView, TakesDataItCannotUseWithoutHarm) {
  const std::vector<FixedSpectrum> spectra{{44100, 0, {}},
                                           {44100, -256, {1, 2}},
                                           {0, 256, std::vector<std::int16_t>(256)},
                                           {44100, 256, {5, 5}},
                                           {44100, 3, {-32768, -32768, 7}},
                                           {-1, 1 << 30, {}}};
  SpectrumView view;
  view.resize(225, 137);
  EXPECT_FALSE(view.grab().isNull());
  for (const FixedSpectrum &spectrum : spectra) {
    view.showSpectrum(spectrum.lines());
    EXPECT_FALSE(view.grab().isNull());
  }
  view.clear();
  EXPECT_FALSE(view.grab().isNull());
}

TEST(DisplayFrames, AreAWholeNumberOfRefreshesApartAndNoCloserThanTheShortest) {
  struct Case {
    double refreshHz;
    int frameMs;
  };
  // A screen that does not say is taken to refresh 60 times a second.
  for (const Case &c : {Case{60.0, 50}, Case{50.0, 40}, Case{75.0, 40}, Case{144.0, 42},
                        Case{30.0, 67}, Case{20.0, 50}, Case{10.0, 100}, Case{0.0, 50}}) {
    EXPECT_EQ(displayFrames::frameIntervalMs(c.refreshHz), c.frameMs) << c.refreshHz;
    EXPECT_GE(displayFrames::frameIntervalMs(c.refreshHz), displayFrames::kShortestFrameMs);
  }
}

TEST(DisplayFrames, CarryOutEveryRequestOnceAtTheNextFrameTogether) {
  QObject owner;
  int meter = 0;
  int plot = 0;
  RepaintThrottle meterFrames(&owner, 40, [&meter] { ++meter; });
  RepaintThrottle plotFrames(&owner, 50, [&plot] { ++plot; });
  for (int buffer = 0; buffer < 100; ++buffer) {
    meterFrames.request();
    plotFrames.request();
  }
  // Nothing is painted on the hot path of the buffers: all of it waits for the frame.
  EXPECT_EQ(meter + plot, 0);
  EXPECT_TRUE(meterFrames.pending());
  ASSERT_TRUE(QTest::qWaitFor([&meter] { return meter > 0; }, 2000));
  EXPECT_EQ(meter, 1);
  EXPECT_EQ(plot, 1) << "both in the one frame";
  EXPECT_FALSE(plotFrames.pending());
  // A request after the frame is carried out at a later one; none is lost.
  plotFrames.request();
  ASSERT_TRUE(QTest::qWaitFor([&plot] { return plot == 2; }, 2000));
  QTest::qWait(120);
  EXPECT_EQ(meter, 1);
  EXPECT_EQ(plot, 2);
}

TEST(DisplayFrames, ATakenBackOrGoneRequestIsNotCarriedOutAndFlushRunsTheRest) {
  QObject owner;
  int kept = 0;
  int takenBack = 0;
  RepaintThrottle keptFrames(&owner, 50, [&kept] { ++kept; });
  RepaintThrottle takenBackFrames(&owner, 50, [&takenBack] { ++takenBack; });
  {
    int gone = 0;
    RepaintThrottle goneFrames(&owner, 50, [&gone] { ++gone; });
    goneFrames.request();
  }
  keptFrames.request();
  takenBackFrames.request();
  takenBackFrames.cancel();
  displayFrames::flush();
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(takenBack, 0);
  QTest::qWait(120);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(takenBack, 0);
}

TEST(GraphWidget, LeavesGapsForNaNAndDropsPointsWithNoPlace) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  GraphWidget graph;
  graph.resize(353, 273);

  const std::vector<double> lag{nan, 3.0, nan, 5.0, inf, 1.0};
  graph.plotPairs(testing::placesOf(lag.size()), lag);
  ASSERT_EQ(graph.points().size(), 6);
  EXPECT_TRUE(std::isnan(graph.points().at(0)->value));
  EXPECT_EQ(graph.points().at(3)->key, 3.0);
  EXPECT_TRUE(std::isnan(graph.points().at(4)->value));
  EXPECT_FALSE(graph.grab().isNull());

  graph.setLogarithmicX(true);
  graph.setAxisLabels("Hz", "Band power");
  const std::vector<double> x{0.0, -5.0, nan, 100.0, 141.4, 200.0, 282.8};
  const std::vector<double> y{1.0, 1.0, 1.0, 4.0, nan, 2.0, 0.0, 99.0};
  graph.plotPairs(x, y); // the longer array's extra value is ignored
  ASSERT_EQ(graph.points().size(), 4);
  EXPECT_EQ(graph.points().at(0)->key, 100.0);
  EXPECT_TRUE(std::isnan(graph.points().at(1)->value));
  EXPECT_EQ(graph.points().at(3)->value, 0.0);
  EXPECT_FALSE(graph.grab().isNull());

  // Nothing to place, all gaps, and a flat line all draw.
  graph.plotPairs({}, {});
  EXPECT_EQ(graph.points().size(), 0);
  graph.setLogarithmicX(false);
  graph.plotPairs(testing::placesOf(5), std::vector<double>(5, nan));
  EXPECT_FALSE(graph.grab().isNull());
  graph.plotPairs(testing::placesOf(5), std::vector<double>(5, 0.0));
  EXPECT_FALSE(graph.grab().isNull());
}

// A lag plot's trace after QCustomPlot's sampling: four points to a pixel column along a
// noise floor of a few rows, and a peak.
QPolygonF noiseFloorTrace() {
  QPolygonF trace;
  for (int column = 0; column < 300; ++column) {
    for (int k = 0; k < 4; ++k) {
      const double floor = 3.0 * std::abs(std::sin(column * 12.9898 + k * 78.233));
      trace << QPointF(30 + column + k * 0.25, 220 - floor - (column == 150 && k == 1 ? 180 : 0));
    }
  }
  return trace;
}

// A band power's few long segments, some nearly flat; and a trace with every point twice,
// as a plot's sampling gives where a column holds one value.
QPolygonF bandPowerTrace() {
  QPolygonF trace;
  for (int band = 0; band < 16; ++band) {
    trace << QPointF(40 + band * 11.5, 120 - 100 * std::abs(std::sin(band * 0.9)));
  }
  return trace;
}

QPolygonF doubledTrace() {
  QPolygonF trace;
  for (const QPointF point : noiseFloorTrace()) {
    trace << point << point;
  }
  return trace;
}

// A trace that runs back and forth across the strips.
QPolygonF loopingTrace() {
  QPolygonF trace;
  for (int i = 0; i < 400; ++i) {
    const double t = i * 0.05;
    trace << QPointF(180 + 140 * std::sin(t * 1.3), 130 + 100 * std::cos(t));
  }
  return trace;
}

TEST(WidePolyline, DrawsThePixelsOfTheWholePolyline) {
  struct Case {
    const char *name;
    QPolygonF trace;
    QPen pen;
    QTransform transform;
    QRect clip;
  };
  QPen mitred(QColor(200, 30, 30), 3.0);
  mitred.setJoinStyle(Qt::MiterJoin);
  const QPen trace(QColor(48, 140, 198), 1.5);
  const Case cases[] = {
      {"noise floor", noiseFloorTrace(), trace, {}, {}},
      {"looping", loopingTrace(), trace, {}, {}},
      {"mitred", loopingTrace(), mitred, {}, {}},
      {"band power", bandPowerTrace(), trace, {}, {}},
      {"points twice", doubledTrace(), trace, {}, {}},
      // The plots draw half a pixel over, onto pixel centres.
      {"half a pixel over", noiseFloorTrace(), trace, QTransform::fromTranslate(0.5, 0.5), {}},
      {"moved and clipped", noiseFloorTrace(), QPen(Qt::black, 2.0),
       QTransform::fromTranslate(7, -5), QRect(40, 20, 200, 240)},
      {"on a screen of 1.25 pixels a point",
       noiseFloorTrace(),
       trace,
       QTransform::fromScale(1.25, 1.25),
       {}},
  };
  for (const Case &c : cases) {
    const auto draw = [&c](bool inStrips) {
      QImage image(460, 360, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setTransform(c.transform);
      if (c.clip.isValid()) {
        painter.setClipRect(c.clip);
      }
      painter.setPen(c.pen);
      if (inStrips) {
        drawWidePolyline(painter, c.trace);
      } else {
        painter.drawPolyline(c.trace);
      }
      return image;
    };
    EXPECT_EQ(draw(true), draw(false)) << c.name;
  }
}

// New data is replotted at the next frame, whether the axes stay or move with it: a plot that
// changed its data looks like one drawn afresh with it.
TEST(GraphWidget, ShowsNewDataAsAFreshPlotWouldWhetherTheAxesStayOrMove) {
  const std::vector<double> keys = testing::placesOf(2000);
  const auto wave = [&keys](double height, double slope) {
    std::vector<double> values;
    for (const double key : keys) {
      values.push_back(height * std::abs(std::sin(key * 0.7)) + slope * key);
    }
    return values;
  };
  const auto plotOf = [&keys](GraphWidget &graph, bool fixed, const std::vector<double> &values) {
    graph.resize(353, 273);
    if (fixed) {
      graph.setFixedValueRange(0.0, 1050.0);
    }
    graph.plotPairs(keys, values);
    displayFrames::flush();
    return graph.grab().toImage();
  };
  for (const bool fixed : {true, false}) {
    GraphWidget changed;
    plotOf(changed, fixed, wave(20.0, 0.0));
    const QImage after = plotOf(changed, fixed, wave(40.0, fixed ? 0.0 : 0.3));
    GraphWidget fresh;
    EXPECT_EQ(after, plotOf(fresh, fixed, wave(40.0, fixed ? 0.0 : 0.3))) << fixed;
  }
}

// Whether the screen comes to show what a full paint of a display draws, once its frames
// have run: the parts repainted and the parts kept make the whole picture.
bool showsAFullPaint(QWidget &widget) {
  displayFrames::flush();
  return QTest::qWaitFor(
      [&widget] {
        const QImage shown = widget.screen()->grabWindow(widget.winId()).toImage();
        return shown.convertToFormat(QImage::Format_RGB32) ==
               widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
      },
      2000);
}

TEST(DisplayFrames, RepaintingWhatChangedLeavesThePictureOfAFullPaint) {
  LevelMeterWidget meter;
  meter.resize(409, 25);
  meter.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
  // Up at once, down by steps, the clip mark on and off.
  for (const int peak : {16000, 4000, 4000, 32767, 100, 100, 0}) {
    meter.feed(constantPairs(static_cast<std::int16_t>(peak), 0));
    EXPECT_TRUE(showsAFullPaint(meter)) << peak;
  }
  meter.clear();
  EXPECT_TRUE(showsAFullPaint(meter));
  // A paint that comes between frames, after the level fell further than the frame before
  // it asked to repaint: none of the bar it left may stay behind.
  meter.feed(constantPairs(20000, 0));
  ASSERT_TRUE(showsAFullPaint(meter));
  meter.feed(constantPairs(0, 0));
  displayFrames::flush();
  meter.feed(constantPairs(0, 0));
  meter.feed(constantPairs(0, 0));
  QTest::qWait(20);
  EXPECT_TRUE(showsAFullPaint(meter));

  IndicatorLight light("Got Trigger");
  light.resize(73, 33);
  light.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&light));
  for (const bool lit : {true, false, true}) {
    light.setValue(lit);
    EXPECT_TRUE(showsAFullPaint(light)) << lit;
  }
  // On and off again before the frame: nothing new to show.
  light.setValue(false);
  light.setValue(true);
  EXPECT_TRUE(showsAFullPaint(light));

  // New columns repaint the waterfall alone, under scales drawn once.
  SpectrogramWidget spectrogram;
  spectrogram.resize(300, 200);
  spectrogram.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&spectrogram));
  for (const double hz : {1000.0, 5000.0}) {
    spectrogram.feedPcm(testing::stereoSines(512 * 20, 44100, hz, 20000, 0, 0));
    EXPECT_TRUE(showsAFullPaint(spectrogram)) << hz;
  }
}

TEST(IndicatorLight, ShowsOnAndOffAndIgnoresClicks) {
  IndicatorLight light("Got Trigger");
  light.resize(73, 33);
  EXPECT_FALSE(light.value());
  EXPECT_EQ(light.stateText(), "Off");
  const QImage dark = light.grab().toImage();

  light.setValue(true);
  EXPECT_TRUE(light.value());
  EXPECT_EQ(light.stateText(), "On");
  QTest::mouseClick(&light, Qt::LeftButton);
  EXPECT_TRUE(light.value());
  const QImage lit = light.grab().toImage();
  const QPoint inside(10, 16);
  EXPECT_GT(qGreen(lit.pixel(inside)), 200);
  EXPECT_LT(qGreen(dark.pixel(inside)), 100);

  light.setValue(false);
  QTest::mouseClick(&light, Qt::LeftButton);
  EXPECT_FALSE(light.value());
}

TEST(BlockSizeStepper, EachMovingClickReportsThePreviousValue) {
  BlockSizeStepper stepper;
  stepper.setRange(0, 8);
  stepper.setValue(6);
  std::vector<std::int32_t> reported;
  QObject::connect(&stepper, &BlockSizeStepper::stepped,
                   [&](std::int32_t, std::int32_t previous) { reported.push_back(previous); });

  auto buttons = stepper.findChildren<QToolButton *>();
  ASSERT_EQ(buttons.size(), 2);
  QToolButton *up = buttons[0]->arrowType() == Qt::UpArrow ? buttons[0] : buttons[1];
  QToolButton *down = up == buttons[0] ? buttons[1] : buttons[0];

  QTest::mouseClick(up, Qt::LeftButton);
  QTest::mouseClick(up, Qt::LeftButton);
  EXPECT_EQ(stepper.value(), 8);
  // At the top the arrow is off and a step there moves and reports nothing.
  EXPECT_FALSE(up->isEnabled());
  stepper.stepUp();
  QTest::mouseClick(down, Qt::LeftButton);
  EXPECT_EQ(reported, (std::vector<std::int32_t>{6, 7, 8}));
  EXPECT_EQ(stepper.value(), 7);

  stepper.setValue(0);
  stepper.stepDown();
  EXPECT_EQ(reported.size(), 3u);
  stepper.setRange(5, 2); // ends given the wrong way round
  EXPECT_EQ(stepper.minimum(), 2);
  EXPECT_EQ(stepper.value(), 2);
}

TEST(BlockSizeStepper, SteppedCarriesTheNewAndThePreviousValue) {
  BlockSizeStepper stepper;
  stepper.setRange(0, 8);
  stepper.setValue(7);
  std::vector<std::pair<std::int32_t, std::int32_t>> steps;
  QObject::connect(
      &stepper, &BlockSizeStepper::stepped,
      [&](std::int32_t value, std::int32_t previous) { steps.emplace_back(value, previous); });
  stepper.stepUp();
  stepper.stepUp(); // at the end: nothing
  stepper.stepDown();
  EXPECT_EQ(steps, (std::vector<std::pair<std::int32_t, std::int32_t>>{{8, 7}, {7, 8}}));
}

} // namespace
} // namespace bs
