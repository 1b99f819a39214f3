// Colours as red, green and blue, and the standard 16-colour palette in the
// order of the console colour numbers.
#pragma once

#include <array>
#include <cstdint>

namespace formats::palette {

struct Rgb {
  std::uint8_t red, green, blue;
};
using Palette = std::array<Rgb, 16>;

// clang-format off
inline constexpr Palette kStandardPalette = {{
    {0x00, 0x00, 0x00},  //  0 Black
    {0x00, 0x00, 0xAA},  //  1 Blue
    {0x00, 0xAA, 0x00},  //  2 Green
    {0x00, 0xAA, 0xAA},  //  3 Cyan
    {0xAA, 0x00, 0x00},  //  4 Red
    {0xAA, 0x00, 0xAA},  //  5 Magenta
    {0xAA, 0x55, 0x00},  //  6 Brown
    {0xAA, 0xAA, 0xAA},  //  7 LightGray
    {0x55, 0x55, 0x55},  //  8 DarkGray
    {0x55, 0x55, 0xFF},  //  9 LightBlue
    {0x55, 0xFF, 0x55},  // 10 LightGreen
    {0x55, 0xFF, 0xFF},  // 11 LightCyan
    {0xFF, 0x55, 0x55},  // 12 LightRed
    {0xFF, 0x55, 0xFF},  // 13 LightMagenta
    {0xFF, 0xFF, 0x55},  // 14 Yellow
    {0xFF, 0xFF, 0xFF},  // 15 White
}};
// clang-format on

}  // namespace formats::palette
