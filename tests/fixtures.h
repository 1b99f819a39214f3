// A lopsided 256 x 400 test picture: a different colour in each corner, an "F"
// and diagonal bands, so that flips, swapped nibbles and off-by-ones show.
#pragma once

#include <cstdint>
#include <vector>

#include "host.h"
#include "row_rle.h"

namespace fixtures {

inline constexpr int kPictureWidth = 256, kPictureHeight = 400;

// Colour of the pixel in column x of picture line y (0 = top line).
inline std::uint8_t PictureColour(int x, int y) {
  const bool left = x < 12, right = x >= kPictureWidth - 12;
  const bool top = y < 12, bottom = y >= kPictureHeight - 12;
  if (top && left) return rle::Red;
  if (top && right) return rle::Green;
  if (bottom && left) return rle::Blue;
  if (bottom && right) return rle::Yellow;
  const bool stem = x >= 100 && x < 120 && y >= 100 && y < 300;
  const bool arm =
      (y >= 100 && y < 120 && x >= 100 && x < 200) || (y >= 180 && y < 200 && x >= 100 && x < 170);
  if (stem || arm) return rle::White;
  return static_cast<std::uint8_t>(((x / 8) * 3 + y / 16) % 15 + 1);
}

// The picture as a row-RLE file, bottom line first.
inline std::vector<std::uint8_t> PictureFile() {
  std::vector<std::uint8_t> file;
  for (int y = kPictureHeight - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(kPictureWidth);
    for (int x = 0; x < kPictureWidth; ++x) row[x] = PictureColour(x, y);
    rle::AppendRow(file, row);
  }
  return file;
}

// The screen the viewer should show for it: bottom line on screen line 479.
inline host::Screen PictureScreen() {
  host::Screen screen{};
  const int top = host::kScreenHeight - kPictureHeight;
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      screen[(top + y) * host::kScreenWidth + x] = PictureColour(x, y);
    }
  }
  return screen;
}

}  // namespace fixtures
