/*
 * Formats the numbers in the array displays; the degree and two-figure forms choose the value or
 * the decimals and leave the rest to numberText().
 */
#include "gui/widgets/array_text.h"

#include "base/number_text.h"
#include "base/plane.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace bs {

QString numberText(double value, int decimals) {
  std::string text = fixedText(value, decimals);
  // A value that rounds to nothing has no sign.
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) {
    // At one decimal -0.04 becomes "-0.0" and then "0.0", while "-0.1" holds another digit and
    // keeps its sign.
    text.erase(0, 1);
  }
  return QString::fromStdString(text);
}

QString degreesText(double degrees, int decimals) {
  return numberText(wrapDegrees(degrees), decimals) + QStringLiteral("\u00b0");
}

QString twoFiguresText(double value) {
  // Smaller values would round to "0.000", and log10 below has no finite result for 0.
  if (value < 0.0005) {
    return QStringLiteral("< 0.001");
  }
  // The first figure's place sets the decimals: 120 gives -1, held to 0; 7.8 gives 1; 0.61 gives
  // 2; 0.0042 gives 4, held to 3, and reads "0.004".
  const int decimals = std::clamp(1 - static_cast<int>(std::floor(std::log10(value))), 0, 3);
  return numberText(value, decimals);
}

} // namespace bs
