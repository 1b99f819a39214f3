// The colour maths the tools work in: sRGB bytes to linear light and back,
// and OKLab, where a distance is a difference to the eye.
#pragma once

#include <array>
#include <cstdint>

namespace tools {

using Linear = std::array<double, 3>;  // red, green, blue in linear light, 0..1

struct Lab {
  double l, a, b;
};

// An sRGB byte in linear light.
double ToLinear(std::uint8_t srgb);
// The same to a float's precision, from a table of the 256: for every pixel.
float LinearOf(std::uint8_t srgb);
// Linear light as the nearest sRGB byte, clamped to 0..1 first.
std::uint8_t SrgbOf(double linear);
Lab OkLab(const Linear& c);

}  // namespace tools
