// Pictures back out of row-RLE: the screen GLYADELO shows, as PNG, or the
// picture's own pixels as the 16-colour BMP the converters read.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tools/box.h"

namespace tools {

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
// Scaled down to fit `box`, each pixel the one nearest its centre.
Pixels FitInto(const Pixels& pixels, Box box);

// Red, green and blue, row by row from the top.
struct RgbPixels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bytes;  // 3 a pixel
};
// Scaled down to fit `box` for a thumbnail, each pixel the average of the
// area it covers, in linear light: a dithered picture keeps its colours.
RgbPixels AverageInto(const Pixels& pixels, Box box);

// An indexed PNG in the 16 screen colours, or a true-colour one.
std::vector<std::uint8_t> EncodePng(const Pixels& pixels);
std::vector<std::uint8_t> EncodePng(const RgbPixels& pixels);
// Reads up to `into.size()` bytes of a picture file at `position`; how many
// it got (fewer only at the file's end, or on a failure).
using ReadAt = std::function<std::size_t(std::uint64_t position, std::span<std::uint8_t> into)>;
// Takes the next bytes of an output; false when they could not be written.
using Sink = std::function<bool(std::span<const std::uint8_t>)>;

// A picture file's own rows, all of them, as a BMP makes them: each as wide
// as the widest, in a file of `BmpSize` bytes.
struct PictureShape {
  std::uint32_t width = 0;
  std::uint64_t height = 0;
  bool has_whole_row = false;  // what HasWholeRow tells
};
// The shape of the picture file of `size` bytes that `read` reads, read
// through once in bounded memory.
PictureShape MeasurePicture(std::uint64_t size, const ReadAt& read);
// The shape scaled down to fit `box` as FitInto scales.
PictureShape Fitted(const PictureShape& shape, Box box);
std::uint64_t BmpSize(const PictureShape& shape);
// The most a BMP can be: the format keeps its size in 32 bits.
inline constexpr std::uint64_t kBmpSizeLimit = 0xFFFFFFFF;

// The picture's own rows of `shape`, scaled to fit `fit` as FitInto scales,
// as a 16-colour BMP in the standard Windows palette order, rows
// padded to four bytes (the file PERELIVA and the RASTRONs read back to the
// same bytes), written to `sink` as the rows are read, in bounded memory.
// Bytes past the file's end are 0, as the viewer reads them; pixels past a
// shorter row are Black, and so are rows the file no longer has. False when
// the sink failed.
bool WriteBmp(std::uint64_t size, const ReadAt& read, const PictureShape& shape, Box fit,
              const Sink& sink);

}  // namespace tools
