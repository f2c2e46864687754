#pragma once

#include "analysis/array_run.h"
#include "base/number_text.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace bs {

// A comma and the number, or only the comma for none.
void appendField(std::string &text, const std::optional<double> &value, int decimals);
// The fields of a fix, x_m to no_fix, each led by its comma: the place and its ellipse to the
// centimetre, the ellipse's angle to a tenth of a degree, why there is no fix.
void appendFix(std::string &text, const BearingFix &fix);

// The header of an array's rows: one row per block, or with groups one row per group and
// block, each with the block's fix.
std::string arrayCsvHeader(bool grouped);

// The rows of one block of a sound of `rate` samples per second: its directions, and with
// groups the fix they cross into, then the clock time of the block's end. Azimuths to a
// thousandth of a degree, the sd to a ten-thousandth, the power to a tenth, places and
// ellipses to the centimetre, the clock time as utcText writes it; a value the block does not
// give is an empty field. The numbers have a point in every locale.
std::string arrayCsvRows(const ArrayRun &run, bool grouped, std::int32_t rate);

} // namespace bs
