// The bearing-time picture: what is inside the frame is drawn, what lies outside is not, and
// its colours follow the palette it is given.
#include "gui/widgets/bearing_history_picture.h"
#include "gui/widgets/bearing_history_widget.h"
#include "test_support.h"

#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

namespace bs {
namespace {

using testing::darkPalette;

constexpr QSize kSize{600, 500};

HistoryEntry mark(double clockS, double bearingDeg, double peak, bool detected,
                  std::optional<double> bearingSdDeg = std::nullopt) {
  return {clockS,
          {clockS, 0.0, peak, detected, detected ? bearingDeg : 0.0, std::nullopt, bearingSdDeg,
           std::nullopt},
          bearingDeg,
          nullptr};
}

QImage drawn(const BearingHistory &history, const HistoryFrame &frame,
             const QPalette &palette = QPalette()) {
  QImage image(kSize, QImage::Format_RGB32);
  QPainter painter(&image);
  paintBearingHistory(painter, image.rect(), palette, history, frame);
  return image;
}

HistoryFrame lastMinuteTo(double now) {
  HistoryFrame frame;
  frame.title = QStringLiteral("test");
  frame.fromS = now - 60.0;
  frame.toS = now;
  return frame;
}

// Pixels of strong colour: a detection's mark or the colour key.
int saturatedPixels(const QImage &image, QRect area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      count += QColor(image.pixel(x, y)).hsvSaturation() > 150 ? 1 : 0;
    }
  }
  return count;
}

TEST(HistoryPicture, DrawsOnlyTheRunsInsideItsFrame) {
  const HistoryFrame frame = lastMinuteTo(1000.0);
  const QImage empty = drawn(BearingHistory(), frame);
  BearingHistory outside;
  outside.add(mark(900.0, 30.0, 900.0, true));
  EXPECT_EQ(drawn(outside, frame), empty) << "a run older than the span is not drawn";

  BearingHistory inside = outside;
  inside.add(mark(970.0, 30.0, 900.0, true));
  const QImage withDetection = drawn(inside, frame);
  // Left of the key: only the detection's mark is in colour.
  const QRect plotSide(0, 0, kSize.width() * 3 / 4, kSize.height());
  EXPECT_EQ(saturatedPixels(empty, plotSide), 0);
  EXPECT_GT(saturatedPixels(withDetection, plotSide), 10);

  BearingHistory faint;
  faint.add(mark(970.0, -30.0, 100.0, false));
  const QImage withFaint = drawn(faint, frame);
  EXPECT_NE(withFaint, empty);
  EXPECT_EQ(saturatedPixels(withFaint, plotSide), 0) << "a run below the threshold is faint";
}

// A detection's bearing known to within 20 degrees carries a bar that wide either side; one
// known to a fraction of a degree is its mark alone.
TEST(HistoryPicture, ABarShowsTheStandardDeviationOfADetectionsBearing) {
  const HistoryFrame frame = lastMinuteTo(1000.0);
  BearingHistory sharp, vague;
  sharp.add(mark(970.0, 0.0, 900.0, true, 0.05));
  vague.add(mark(970.0, 0.0, 900.0, true, 20.0));
  const QImage sharpImage = drawn(sharp, frame), vagueImage = drawn(vague, frame);
  EXPECT_EQ(sharpImage, drawn(
                            [] {
                              BearingHistory none;
                              none.add(mark(970.0, 0.0, 900.0, true));
                              return none;
                            }(),
                            frame));
  // The bar reaches from where a mark at -20 degrees sits to where one at 20 does.
  const auto columns = [](const QImage &a, const QImage &b) {
    int first = kSize.width(), last = -1;
    for (int y = 0; y < kSize.height(); ++y) {
      for (int x = 0; x < kSize.width(); ++x) {
        if (a.pixel(x, y) != b.pixel(x, y)) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
      }
    }
    return std::pair(first, last);
  };
  const QImage empty = drawn(BearingHistory(), frame);
  const auto markAt = [&](double bearing) {
    BearingHistory one;
    one.add(mark(970.0, bearing, 900.0, true));
    const auto [first, last] = columns(empty, drawn(one, frame));
    return (first + last) / 2.0;
  };
  const auto [barFirst, barLast] = columns(sharpImage, vagueImage);
  EXPECT_NEAR(barFirst, markAt(-20.0), 1.5);
  EXPECT_NEAR(barLast, markAt(20.0), 1.5);
}

TEST(HistoryPicture, TheStrongestOfRunsOnOnePixelIsTheOneSeen) {
  const HistoryFrame frame = lastMinuteTo(1000.0);
  BearingHistory blueLast;
  blueLast.add(mark(970.0, 0.0, 950.0, true));
  blueLast.add(mark(970.001, 0.0, 10.0, true));
  BearingHistory redLast;
  redLast.add(mark(970.0, 0.0, 10.0, true));
  redLast.add(mark(970.001, 0.0, 950.0, true));
  const QImage seen = drawn(blueLast, frame);
  EXPECT_EQ(seen, drawn(redLast, frame));
  int reddish = 0;
  for (int y = 0; y < seen.height(); ++y) {
    for (int x = 0; x < seen.width() * 3 / 4; ++x) {
      const QColor colour(seen.pixel(x, y));
      reddish += colour.hsvSaturation() > 150 && (colour.hue() < 30 || colour.hue() > 330) ? 1 : 0;
    }
  }
  EXPECT_GT(reddish, 10);
}

TEST(HistoryPicture, FollowsADarkPalette) {
  const QPalette dark = darkPalette();
  BearingHistory history;
  history.add(mark(990.0, 0.0, 700.0, true));
  history.add(mark(991.0, 20.0, 300.0, false));
  history.add(mark(992.0, 40.0, 950.0, true));
  const QImage image = drawn(history, lastMinuteTo(1000.0), dark);
  EXPECT_EQ(QColor(image.pixel(1, 1)), dark.color(QPalette::Window));
  // Most of the picture is the dark ground; the text and axes are light.
  int dark_ = 0;
  int light = 0;
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) {
      const int value = QColor(image.pixel(x, y)).value();
      dark_ += value < 60 ? 1 : 0;
      light += value > 180 ? 1 : 0;
    }
  }
  EXPECT_GT(dark_, image.width() * image.height() / 4 * 8 / 10);
  EXPECT_GT(light, 100);
}

TEST(HistoryPicture, PeakColoursRunFromBlueToRed) {
  EXPECT_EQ(peakColour(0.0).hue(), 240);
  EXPECT_EQ(peakColour(1000.0).hue(), 0);
  EXPECT_EQ(peakColour(5000.0), peakColour(1000.0));
  EXPECT_LT(peakColour(750.0).hue(), peakColour(500.0).hue());
}

TEST(HistoryWidget, SavesThePictureItShows) {
  BearingHistory history;
  history.add(mark(990.0, 45.0, 800.0, true));
  BearingHistoryWidget widget(history);
  widget.resize(kSize);
  widget.setFrame(lastMinuteTo(1000.0));
  const QImage picture = widget.picture();
  EXPECT_EQ(picture.size(), kSize * widget.devicePixelRatioF());
  EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32),
            widget.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

// A display keeps what stays of its picture from one refresh to the next: what it shows is
// still what a picture drawn afresh shows, as the clock moves, the span changes and the
// palette turns dark.
TEST(HistoryWidget, ShowsWhatAPictureDrawnAfreshShows) {
  BearingHistory history;
  for (int run = 0; run < 200; ++run) {
    const double clock = 700.0 + run * 1.5;
    history.add(mark(clock, -80.0 + run * 0.8, 300.0 + run * 3.0, run % 3 != 0,
                     run % 5 == 0 ? std::optional(6.0) : std::nullopt));
  }
  BearingHistoryWidget widget(history);
  widget.resize(kSize);
  struct Case {
    double now;
    double spanS;
    QPalette palette;
  };
  for (const Case &c : {Case{1000.0, 60.0, QPalette()}, Case{1000.5, 60.0, QPalette()},
                        Case{1001.0, 300.0, QPalette()}, Case{1002.0, 300.0, darkPalette()}}) {
    HistoryFrame frame = lastMinuteTo(c.now);
    frame.fromS = c.now - c.spanS;
    widget.setPalette(c.palette);
    widget.setFrame(frame);
    EXPECT_EQ(widget.picture().convertToFormat(QImage::Format_RGB32),
              drawn(history, frame, c.palette))
        << c.now;
  }
}

} // namespace
} // namespace bs
