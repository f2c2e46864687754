#include "base/number_picture.h"

#include <cmath>
#include <cstdio>

namespace bs {

namespace {

struct PictureShape {
  bool hasPoint = false;
  int decimals = 0;
};

PictureShape shapeOf(std::string_view picture) {
  PictureShape shape;
  const auto point = picture.find('.');
  if (point != std::string_view::npos) {
    shape.hasPoint = true;
    for (char c : picture.substr(point + 1)) {
      shape.decimals += c == '#' ? 1 : 0;
    }
  }
  return shape;
}

} // namespace

std::string formatPicture(double value, std::string_view picture) {
  if (!std::isfinite(value)) {
    return {};
  }
  const PictureShape shape = shapeOf(picture);

  // printf rounds the exact binary value to the decimals, ties to even, which is the
  // program's rounding rule carried to the last digit.
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.*f", shape.decimals, std::fabs(value));
  std::string text(digits);

  std::string integerPart = text.substr(0, text.find('.'));
  std::string decimalPart = shape.decimals > 0 ? text.substr(text.find('.') + 1) : std::string();
  while (!decimalPart.empty() && decimalPart.back() == '0') {
    decimalPart.pop_back();
  }
  if (integerPart == "0") {
    integerPart.clear();
  }
  const bool isZero = integerPart.empty() && decimalPart.empty();

  std::string result;
  if (value < 0 && !isZero) {
    result += '-';
  }
  result += integerPart;
  if (shape.hasPoint) {
    result += '.';
    result += decimalPart;
  }
  return result;
}

} // namespace bs
