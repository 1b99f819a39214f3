// What the programs know of 16-colour BMP files: where the pixels start,
// the standard Windows palette, and the console colour each of its indices
// stands for.
#pragma once

#include <array>
#include <cstdint>

#include "formats/palette.h"
#include "formats/row_rle.h"

namespace formats::bmp {

// Pixels in a 16-colour BMP start after its 14 + 40 + 16 x 4 header bytes.
inline constexpr std::uint32_t kPixelOffset = 118;

// Console colour of each BMP palette index (the standard 16-colour Windows
// palette order); the palette stored in a file is not read.
// clang-format off
inline constexpr std::array<std::uint8_t, 16> kColourMap = {
    // index: 0           1         2           3           4          5             6          7
              rle::Black, rle::Red, rle::Green, rle::Brown, rle::Blue, rle::Magenta, rle::Cyan, rle::DarkGray,
    // index: 8               9              10               11           12              13                 14              15
              rle::LightGray, rle::LightRed, rle::LightGreen, rle::Yellow, rle::LightBlue, rle::LightMagenta, rle::LightCyan, rle::White,
};
// clang-format on
static_assert(kColourMap.size() == 16);

// The standard Windows 16-colour palette, in its index order.
// clang-format off
inline constexpr palette::Palette kWindowsPalette = {{
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
    {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
}};
// clang-format on

}  // namespace formats::bmp
