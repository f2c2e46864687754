#include "app/print_settings.h"

#include "base/file_output.h"
#include "recording/file_limits.h"
#include "session/session_settings.h"

#include <cerrno>

namespace bs {

OperatorSettings analysisSettingsUsed(const CorrelationSettings &settings) {
  OperatorSettings used;
  used.speedOfSound = settings.transducers.speedOfSound;
  used.separation = settings.transducers.separation;
  used.reflect = settings.transducers.reflect;
  used.threshold = settings.threshold;
  used.blockSize = settings.blockSize;
  used.weighting = settings.weighting;
  used.subsample = settings.subsample;
  return used;
}

OperatorSettings stationSettingsUsed(const HeadlessOptions &options) {
  OperatorSettings used = analysisSettingsUsed(options);
  const SessionSettings station = stationSessionSettings(options);
  if (!station.recording.folder.empty()) {
    used.folder = station.recording.folder;
  }
  used.limitOn = station.recording.limitOn;
  if (station.recording.limitOn) {
    used.sizeLimitKb = station.recording.sizeLimitKb;
  }
  used.afc = station.background.afc;
  if (!options.simulateBearing && !options.device.empty()) {
    used.device = options.device;
  }
  used.rate = station.input.rate;
  used.array = station.array;
  return used;
}

OperatorSettings windowSettingsUsed(const OperatorSettings &fromFile) {
  OperatorSettings used = fileSettings(startingSettings());
  takeKeysOf(fromFile, used);
  return used;
}

int printSettings(const OperatorSettings &settings, std::FILE *out, std::FILE *err) {
  std::vector<std::string> leftOut;
  const std::string text = settingsFileText(settings, leftOut);
  for (const std::string &line : leftOut) {
    std::fprintf(err, "bearingscope: %s\n", line.c_str());
  }
  if (std::fputs(text.c_str(), out) < 0 || std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "bearingscope: cannot print the settings: %s\n",
                 streamReason(fileno(out), errno).c_str());
    return kExitCannotWrite;
  }
  return kExitDone;
}

} // namespace bs
