// Colours in light: sRGB levels to linear light and back, and OKLab, in
// which distances are near what the eye sees. For the means of the
// screen's pixels that cells and smaller pictures show.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace host::terminal_screen {

inline float Linear(int level) {
  const float v = static_cast<float>(level) / 255.0f;
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

inline int Encoded(float linear) {
  const float v =
      linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1 / 2.4f) - 0.055f;
  return std::clamp(static_cast<int>(std::lround(v * 255.0f)), 0, 255);
}

// OKLab from linear light.
inline std::array<float, 3> Lab(float r, float g, float b) {
  const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

inline std::array<float, 3> LabOfPacked(std::uint32_t rgb) {
  return Lab(Linear(rgb >> 16 & 255), Linear(rgb >> 8 & 255), Linear(rgb & 255));
}

inline float Distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  const float dl = a[0] - b[0], da = a[1] - b[1], db = a[2] - b[2];
  return dl * dl + da * da + db * db;
}

}  // namespace host::terminal_screen
