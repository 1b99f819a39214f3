// Pictures back out of row-RLE: the screen GLYADELO shows, as PNG, or the
// picture's own pixels as the 16-colour BMP the converters read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace viewer {

// Console colours, row by row from the top.
struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> colours;
};

// Whether the file holds a row the screen shows that has runs and ends
// within the file: what an empty file, random bytes or another kind of
// picture lack.
bool HasWholeRow(std::span<const std::uint8_t> file);
// The 640 x 480 screen that GLYADELO draws for the file's bytes.
Pixels ScreenOf(std::span<const std::uint8_t> file);
// The screen cut to the picture's own area: its rows (bottom up, at most
// 480), up to its widest row (at most 640). Empty for a file of no rows.
Pixels CropToPicture(const Pixels& screen, std::span<const std::uint8_t> file);
// The file's own rows, all of them, each as wide as the widest, bottom row
// last (as a picture is seen); pixels past a shorter row are Black.
Pixels PictureOf(std::span<const std::uint8_t> file);
// Scaled down to fit `size` x `size` (never up), keeping the aspect.
Pixels FitInto(const Pixels& pixels, int size);

// An indexed PNG in the 16 screen colours.
std::vector<std::uint8_t> EncodePng(const Pixels& pixels);
// A 16-colour BMP in the standard Windows palette order, rows padded to
// four bytes: the file PERELIVA and the RASTRONs read back to the same bytes.
std::vector<std::uint8_t> EncodeBmp(const Pixels& pixels);

}  // namespace viewer
