#include "app/option_table.h"

#include "session/defaults.h"
#include "session/settings.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cstring>
#include <vector>

namespace bs {

namespace {

std::vector<OptionRow> makeTable() {
  using enum Option;
  const QString blockSizeHelp = QStringLiteral("Correlation block in samples: a power of two, "
                                               "%1 to %2.")
                                    .arg(defaults::kShortestBlockSize)
                                    .arg(defaults::kLongestBlockSize);
  const QString afcHelp = QStringLiteral("Subtract the background every %1 ms of sound: each "
                                         "half-octave band cut in proportion to its averaged "
                                         "power, the strongest by 60 dB.")
                              .arg(defaults::kBackgroundSubtractionMs);
  return {
      {Help, {"help", "h", "help-all"}, {}, {}, {}, OptionMode::Command},
      {Version, {"version", "v"}, {}, {}, {}, OptionMode::Command},
      {Option::Analyze,
       {"analyze"},
       "FILE",
       "Play FILE (any format libsndfile reads) through the correlator as fast as possible; "
       "print one CSV row per block on standard output.",
       {},
       OptionMode::Analyze},
      {BlockSize,
       {"block-size"},
       "N",
       blockSizeHelp,
       QString::number(defaults::kBlockSize),
       OptionMode::Correlation},
      {Threshold,
       {"threshold"},
       "T",
       "Peak threshold of a detection, in thousandths of the correlation coefficient.",
       QString::number(defaults::kThreshold),
       OptionMode::Correlation},
      {Weighting,
       {"weighting"},
       "NAME",
       "Weighting of the cross spectrum: plain, or phat (phase transform) for reverberant "
       "rooms and coloured sound.",
       QString::fromStdString(weightingName(defaults::kWeighting)),
       OptionMode::Correlation},
      {Subsample,
       {"subsample"},
       {},
       "Refine the delay between whole samples.",
       {},
       OptionMode::Correlation},
      {SpeedOfSound,
       {"speed-of-sound"},
       "C",
       "Speed of sound in m/s.",
       QString::fromStdString(settingText(defaults::kSpeedOfSound)),
       OptionMode::Correlation},
      {Separation,
       {"separation"},
       "M",
       "Separation of the transducers in metres.",
       QString::fromStdString(settingText(defaults::kSeparation)),
       OptionMode::Correlation},
      {NoReflect,
       {"no-reflect"},
       {},
       "Do not reflect the bearing (\"Reflect\" unchecked).",
       {},
       OptionMode::Correlation},
      {Start, {"start"}, {}, "Start capture as the window opens.", {}, OptionMode::Window},
      {Correlate,
       {"correlate"},
       {},
       "Tick \"Run Cross Correlation\" as the window opens.",
       {},
       OptionMode::Window},
      {Option::Headless,
       {"headless"},
       {},
       "Listen without a window: capture, analyze and record until --seconds of sound, "
       "SIGINT or SIGTERM; print one CSV row per block on standard output.",
       {},
       OptionMode::Headless},
      {ListDevices,
       {"list-devices"},
       {},
       "List the input devices (* marks the default) and quit.",
       {},
       OptionMode::Command},
      {Device,
       {"device"},
       "NAME",
       "Capture from the input device NAME (or number) of --list-devices.",
       {},
       OptionMode::Headless},
      {Rate,
       {"rate"},
       "N",
       "Digitizing rate in samples per second.",
       QString::number(defaults::kRate),
       OptionMode::Headless},
      {Record,
       {"record"},
       "DIR",
       "Record the stream to wave files in DIR.",
       {},
       OptionMode::Headless},
      {LimitKb,
       {"limit-kb"},
       "N",
       "Start the next file when one reaches N kilobytes.",
       {},
       OptionMode::Headless},
      {Seconds, {"seconds"}, "S", "Stop after S seconds of sound.", {}, OptionMode::Headless},
      {Afc, {"afc"}, {}, afcHelp, {}, OptionMode::Headless},
      {Simulate,
       {"simulate"},
       "BEARING_DEG",
       "Capture from the simulated two-transducer source at BEARING_DEG degrees from broadside, "
       "positive toward the right transducer.",
       {},
       OptionMode::WindowOrHeadless},
  };
}

const OptionRow &rowOf(Option option) {
  const auto table = optionTable();
  return *std::find_if(table.begin(), table.end(),
                       [option](const OptionRow &row) { return row.option == option; });
}

const QString &optionName(Option option) { return rowOf(option).names.first(); }

QString spelling(const QString &name) { return (name.size() == 1 ? "-" : "--") + name; }

// Analyzing a file, the station and a command of its own have no use for a display.
bool runsWithoutWindow(OptionMode mode) {
  return mode == OptionMode::Analyze || mode == OptionMode::Headless || mode == OptionMode::Command;
}

} // namespace

std::span<const OptionRow> optionTable() {
  static const std::vector<OptionRow> table = makeTable();
  return table;
}

std::string spelled(Option option) { return spelling(optionName(option)).toStdString(); }

void addOptions(QCommandLineParser &parser) {
  for (const OptionRow &row : optionTable()) {
    if (row.option == Option::Help) {
      parser.addHelpOption();
    } else if (row.option == Option::Version) {
      parser.addVersionOption();
    } else {
      parser.addOption({row.names, row.description, row.valueName, row.defaultValue});
    }
  }
}

bool optionSet(const QCommandLineParser &parser, Option option) {
  return parser.isSet(optionName(option));
}

std::string optionValue(const QCommandLineParser &parser, Option option) {
  return parser.value(optionName(option)).toStdString();
}

std::string quotedValue(const QCommandLineParser &parser, Option option) {
  return '"' + optionValue(parser, option) + '"';
}

bool anyOptionSet(const QCommandLineParser &parser, OptionMode mode) {
  const auto table = optionTable();
  return std::any_of(table.begin(), table.end(), [&](const OptionRow &row) {
    return row.mode == mode && parser.isSet(row.names.first());
  });
}

std::string spelledList(OptionMode mode, Option leftOut) {
  QStringList spellings;
  for (const OptionRow &row : optionTable()) {
    if (row.mode == mode && row.option != leftOut) {
      spellings.append(spelling(row.names.first()));
    }
  }
  const QString last = spellings.takeLast();
  return (spellings.join(", ") + " and " + last).toStdString();
}

bool runsWithoutWindow(const char *argument) {
  for (const OptionRow &row : optionTable()) {
    if (!runsWithoutWindow(row.mode)) {
      continue;
    }
    for (const QString &name : row.names) {
      const QByteArray prefix = spelling(name).toLatin1();
      if (std::strncmp(argument, prefix.constData(), static_cast<std::size_t>(prefix.size())) ==
          0) {
        return true;
      }
    }
  }
  return false;
}

} // namespace bs
