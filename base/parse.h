#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace bs {

// Reads the text of a box as a decimal number: optional blanks, an optional sign, digits
// with an optional point (".5", "12.", "-.23"), an optional exponent, optional blanks.
// Anything else, an empty text, or a value beyond the range of a double is not a number
// and gives an empty optional. Never throws, never reads outside the view.
std::optional<double> parseDecimal(std::string_view text);

// parseDecimal rounded to a whole number, halves to even, saturating into the width.
std::optional<std::int16_t> parseWhole16(std::string_view text);
std::optional<std::int32_t> parseWhole32(std::string_view text);

} // namespace bs
