#pragma once

#include <QString>

namespace bs {

// The numbers the array's displays show, with points before their decimals in every locale.

// `value` with `decimals` digits after the point; never "-0".
QString numberText(double value, int decimals);
// A compass direction brought into [0, 360), with a degree sign.
QString degreesText(double degrees, int decimals = 1);
// A value of 0 or more to two significant figures, with no more than three decimals: "120",
// "7.8", "0.61", "0.004"; "< 0.001" below that.
QString twoFiguresText(double value);

} // namespace bs
