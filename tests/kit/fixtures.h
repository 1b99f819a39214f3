// A lopsided 256 x 400 test picture: a different colour in each corner, an "F"
// and diagonal bands, so that flips, swapped nibbles and off-by-ones show.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/row_rle.h"
#include "host/host.h"

namespace kit {

inline constexpr int kPictureWidth = 256, kPictureHeight = 400;

// Colour of the pixel in column x of picture line y (0 = top line).
inline std::uint8_t PictureColour(int x, int y) {
  const bool left = x < 12, right = x >= kPictureWidth - 12;
  const bool top = y < 12, bottom = y >= kPictureHeight - 12;
  if (top && left) return formats::rle::Red;
  if (top && right) return formats::rle::Green;
  if (bottom && left) return formats::rle::Blue;
  if (bottom && right) return formats::rle::Yellow;
  const bool stem = x >= 100 && x < 120 && y >= 100 && y < 300;
  const bool arm =
      (y >= 100 && y < 120 && x >= 100 && x < 200) || (y >= 180 && y < 200 && x >= 100 && x < 170);
  if (stem || arm) return formats::rle::White;
  return static_cast<std::uint8_t>(((x / 8) * 3 + y / 16) % 15 + 1);
}

// The picture as a row-RLE file, bottom line first.
inline std::vector<std::uint8_t> PictureFile() {
  std::vector<std::uint8_t> file;
  for (int y = kPictureHeight - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(kPictureWidth);
    for (int x = 0; x < kPictureWidth; ++x) row[x] = PictureColour(x, y);
    formats::rle::AppendRow(file, row);
  }
  return file;
}

// The screen the viewer should show for it: bottom line on screen line 479.
inline host::ScreenPixels PictureScreen() {
  host::ScreenPixels screen{};
  const int top = host::kScreenHeight - kPictureHeight;
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      screen[(top + y) * host::kScreenWidth + x] = PictureColour(x, y);
    }
  }
  return screen;
}

// A palette index for every pixel, no two neighbours and no two rows alike:
// what a converter gets wrong shows in it.
inline int Lopsided(int x, int row) {
  return (x * 7 + row * 3 + x / 5) % 16;
}

// A 16-colour BMP file: a 118-byte header (whose palette nothing reads, so
// it is left at zero), then `height` rows bottom first, each of `width`
// palette indices two to a byte, left pixel high, then `holes` filler bytes.
// `index(x, row)` gives the index of a pixel; row 0 is the file's first row.
template <typename IndexOf>
std::vector<std::uint8_t> BmpFile(int width, int height, int holes, IndexOf index) {
  std::vector<std::uint8_t> file(118, 0);
  file[0] = 'B';
  file[1] = 'M';
  file[10] = 118;  // where the pixels start
  file[14] = 40;
  file[18] = static_cast<std::uint8_t>(width);
  file[19] = static_cast<std::uint8_t>(width >> 8);
  file[22] = static_cast<std::uint8_t>(height);
  file[23] = static_cast<std::uint8_t>(height >> 8);
  file[28] = 4;  // bits per pixel
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < width; x += 2) {
      const int right = x + 1 < width ? index(x + 1, row) : 0x9;  // unused nibble
      file.push_back(static_cast<std::uint8_t>(index(x, row) << 4 | right));
    }
    file.insert(file.end(), holes, 0xEE);
  }
  const auto size = static_cast<std::uint32_t>(file.size());
  for (int i = 0; i < 4; ++i) file[2 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  return file;
}

// The BMP colour map, written out here as the tests' own copy of the table.
inline constexpr std::uint8_t kMap[16] = {0, 4, 2, 6, 1, 5, 3, 8, 7, 12, 10, 14, 9, 13, 11, 15};

// The row-RLE file a converter should write for rows of `width` pixels,
// each row cut before its first pixel of `cut_colour` (-1 for none).
template <typename IndexOf>
std::vector<std::uint8_t> ExpectedRle(int width, int height, IndexOf index, int cut_colour = -1) {
  std::vector<std::uint8_t> file;
  for (int row = 0; row < height; ++row) {
    std::vector<std::uint8_t> colours;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t colour = kMap[index(x, row)];
      if (colour == cut_colour) break;
      colours.push_back(colour);
    }
    formats::rle::AppendRow(file, colours);
  }
  return file;
}

}  // namespace kit
