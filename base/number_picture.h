#pragma once

#include <string>
#include <string_view>

namespace bs {

// Formats a value with a picture of "#" and "." such as "####.##":
// rounded (halves to even) to as many decimals as there are "#" after the point, the integer
// part without leading zeros and left out when it is 0, the point always written when the
// picture has one, trailing zeros of the decimals dropped, a minus sign for negative values.
// A picture without a point gives the whole number, and an empty text when that is 0.
// So 12 gives "12.", 0.5 gives ".5", -0.2268 gives "-.23" and 371.5 with "####" gives "372".
// A value that is not finite gives an empty text.
std::string formatPicture(double value, std::string_view picture);

} // namespace bs
