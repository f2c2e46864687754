// A picture of the array window fed as the session would feed it: two squares of four
// transducers 100 m apart hear a boat pass in front of them over five minutes, falling quiet
// now and then; each block of their sound is analysed by the program's own array analysis,
// and the fixes come from where the groups' bearings cross. The README's picture is made
// with it, under Xvfb for the desktop's fonts:
//
//   xvfb-run -s "-screen 0 1920x1080x24" build/tests/gui/window/array_view_picture OUT.png
//   convert OUT.png -colors 256 PNG8:docs/array-view.png
//
// (the fans of rays hold many shades; in 256 colours the picture is a third of the size).
// A second argument "response" rests the pointer on the first group's response instead of
// on the newest fix; QT_QPA_PLATFORMTHEME=qt6ct with a dark scheme gives the dark palette.
#include "analysis/bearing_fix.h"
#include "base/file_output.h"
#include "dsp/pair_correlations.h"
#include "gui/window/array_window.h"
#include "tests/support/array_sound.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

namespace {

using namespace bs;

constexpr std::int32_t kRate = 48000;
constexpr double kSpeedOfSound = 343.0;
constexpr std::size_t kBlock = 16384;
constexpr double kSeconds = 300.0;

ArrayGeometry twoSquares() {
  ArrayLayout layout;
  for (const double centre : {-50.0, 50.0}) {
    for (const PlanePoint corner : {PlanePoint{-0.25, -0.25}, PlanePoint{0.25, -0.25},
                                    PlanePoint{0.25, 0.25}, PlanePoint{-0.25, 0.25}}) {
      layout.transducers.push_back({centre + corner.x, corner.y});
    }
  }
  layout.groups = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  return std::get<ArrayGeometry>(makeArrayGeometry(layout));
}

// The boat: across in front of the groups, heard clearly but for a few quiet spells.
PlanePoint boatAt(double seconds) {
  const double share = seconds / kSeconds;
  return {-230.0 + 470.0 * share, 250.0 - 120.0 * share + 25.0 * std::sin(share * 6.0)};
}

double snrAt(double seconds) { return std::fmod(seconds, 70.0) > 58.0 ? -25.0 : 6.0; }

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: array_view_picture OUT.png [response]\n");
    return 2;
  }
  const bool onResponse = argc > 2 && QByteArray(argv[2]) == "response";
  const ArrayGeometry geometry = twoSquares();
  PairCorrelations dsp(FftPlanning::Estimate);
  ArrayDirection direction(dsp, geometry);
  const ArrayInputs inputs{500, kSpeedOfSound, kRate};

  double now = 0.0;
  ArrayWindow window;
  window.setClock([&now] { return now; });
  window.showArray(&geometry);
  window.setThreshold(inputs.threshold);
  const auto utcStart =
      std::chrono::sys_days{std::chrono::year{2027} / 1 / 3} + std::chrono::hours(10);
  const double blockSeconds = static_cast<double>(kBlock) / kRate;
  std::vector<std::vector<double>> responses;
  std::uint32_t seed = 1;
  for (double end = blockSeconds; end <= kSeconds; end += blockSeconds) {
    const PlanePoint boat = boatAt(end);
    std::vector<std::vector<std::int16_t>> channels;
    for (const TransducerGroup &group : geometry.groups) {
      std::vector<PlanePoint> places;
      for (const std::size_t c : group.channels) {
        places.push_back({geometry.transducers[c].x - group.centre.x,
                          geometry.transducers[c].y - group.centre.y});
      }
      const double azimuth = compassAzimuth({boat.x - group.centre.x, boat.y - group.centre.y});
      for (auto &block : test::planeWaveBlock(places, azimuth, snrAt(end), seed++, kRate,
                                              kSpeedOfSound, kBlock)) {
        channels.push_back(std::move(block));
      }
    }
    const std::vector<std::span<const std::int16_t>> blocks(channels.begin(), channels.end());
    ArrayRun run;
    run.timeS = end;
    run.blockEndFrame = static_cast<std::int64_t>(std::lround(end * kRate));
    run.directions = direction.run(blocks, inputs);
    run.fix = fixOfGroups(geometry, run.directions);
    run.utc = utcStart + std::chrono::milliseconds(std::lround(end * 1000.0));
    const bool last = end + blockSeconds > kSeconds;
    responses.assign(last ? geometry.groups.size() : 0, std::vector<double>(kResponseParts));
    for (std::size_t g = 0; g < responses.size(); ++g) {
      direction.steeredResponse(g, responses[g]);
    }
    now = end;
    window.addRun(run, responses);
  }

  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  window.setGeometry(room);
  window.present();
  QTest::qWait(300);
  const auto &newest = window.trail().runs().back();
  QWidget *target = &window.plan();
  QPointF pointer = newest.fix ? window.plan().pixelOf(*newest.fix) : QPointF(100, 100);
  if (onResponse) {
    const ArrayResponseWidget::Dial dial = window.response().dialOf(0);
    target = &window.response();
    pointer = dial.centre + QPointF(dial.radius * 0.35, -dial.radius * 0.55);
  }
  QMouseEvent move(QEvent::MouseMove, pointer, target->mapToGlobal(pointer), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  QTest::qWait(300);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  window.grab().toImage().save(&buffer, "PNG");
  if (const auto fault = replaceFile(
          argv[1], std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
    std::fprintf(stderr, "array_view_picture: cannot write %s: %s\n", argv[1], fault->c_str());
    return 1;
  }
  return 0;
}
