#include "app/station_settings.h"

#include "recording/file_limits.h"

#include <algorithm>

namespace bs {

SessionSettings stationSessionSettings(const StationSettings &station) {
  SessionSettings settings = startingSettings();
  settings.correlation = station;
  settings.input.rate = station.rate;
  settings.recording.folder = station.recordFolder;
  settings.recording.limitOn = station.limitKb.has_value();
  settings.recording.sizeLimitKb = std::clamp(station.limitKb.value_or(0), 0, kMaxFileSizeKb);
  settings.background.afc = station.afc;
  settings.stereo = true;
  settings.correlate = true;
  settings.array = station.array;
  return settings;
}

} // namespace bs
