#include "analysis/array_csv.h"

#include <cmath>
#include <optional>

namespace bs {

void appendField(std::string &text, const std::optional<double> &value, int decimals) {
  text += ',';
  if (value) {
    appendFixed(text, *value, decimals);
  }
}

namespace {

void appendDirection(std::string &text, const GroupDirection &direction) {
  appendField(text, direction.azimuthDeg, 3);
  appendField(text, direction.azimuthDeg ? direction.azimuthSdDeg : std::nullopt, 4);
  appendField(text, direction.power, 1);
  text += direction.detected ? ",1" : ",0";
  text += direction.ambiguous ? ",1" : ",0";
}

} // namespace

void appendFix(std::string &text, const BearingFix &fix) {
  const bool fixed = fix.position.has_value();
  appendField(text, fixed ? std::optional(fix.position->x) : std::nullopt, 2);
  appendField(text, fixed ? std::optional(fix.position->y) : std::nullopt, 2);
  appendField(text, fixed ? std::optional(fix.majorM) : std::nullopt, 2);
  appendField(text, fixed ? std::optional(fix.minorM) : std::nullopt, 2);
  appendField(text, fixed ? std::optional(fix.angleDeg) : std::nullopt, 1);
  text += ',';
  text += noFixName(fix.reason);
}

std::string arrayCsvHeader(bool grouped) {
  return grouped ? "time_s,group,azimuth_deg,azimuth_sd_deg,power,detected,ambiguous,x_m,y_m,"
                   "ellipse_major_m,ellipse_minor_m,ellipse_angle_deg,no_fix,utc\n"
                 : "time_s,azimuth_deg,azimuth_sd_deg,power,detected,ambiguous,utc\n";
}

std::string arrayCsvRows(const ArrayRun &run, bool grouped, std::int32_t rate) {
  std::string rows;
  const std::string utc = run.utc ? utcText(*run.utc) : std::string();
  for (std::size_t g = 0; g < run.directions.size(); ++g) {
    appendFixed(rows, static_cast<double>(run.blockEndFrame) / rate, 6);
    if (grouped) {
      rows += ',' + std::to_string(g + 1);
    }
    appendDirection(rows, run.directions[g]);
    if (grouped) {
      appendFix(rows, run.fix);
    }
    rows += ',';
    rows += utc;
    rows += '\n';
  }
  return rows;
}

} // namespace bs
