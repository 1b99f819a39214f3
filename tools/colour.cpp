/*
 * Converts sRGB bytes to linear light and back with the standard two-part curve, and linear light
 * to OKLab by a matrix, cube roots and a second matrix.
 */
#include "tools/colour.h"

#include <algorithm>
#include <cmath>

namespace tools {

double ToLinear(std::uint8_t srgb) {
  const double value = srgb / 255.0;
  return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

float LinearOf(std::uint8_t srgb) {
  // Filled through ToLinear on the first call, so table and exact curve cannot drift apart.
  static const std::array<float, 256> kTable = [] {
    std::array<float, 256> values{};
    for (int i = 0; i < 256; ++i)
      values[i] = static_cast<float>(ToLinear(static_cast<std::uint8_t>(i)));
    return values;
  }();
  return kTable[srgb];
}

std::uint8_t SrgbOf(double linear) {
  // Without the clamp, a result beyond 0..255 would not survive the cast to a byte.
  linear = std::clamp(linear, 0.0, 1.0);
  const double srgb =
      linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::lround(srgb * 255));
}

Lab OkLab(const Linear& c) {
  const double l = std::cbrt(0.4122214708 * c[0] + 0.5363325363 * c[1] + 0.0514459929 * c[2]);
  const double m = std::cbrt(0.2119034982 * c[0] + 0.6806995451 * c[1] + 0.1073969566 * c[2]);
  const double s = std::cbrt(0.0883024619 * c[0] + 0.2817188376 * c[1] + 0.6299787005 * c[2]);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

}  // namespace tools
