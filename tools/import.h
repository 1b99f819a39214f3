// Pictures in: any image's pixels mapped to the 16 screen colours and
// written as row-RLE, for img2bmn.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace viewer {

// An image as 8-bit RGBA, rows from the top.
struct Rgba {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bytes;  // 4 a pixel
};

// Decodes a PNG, BMP (any depth, its header and palette read), GIF or JPEG;
// false with `why` when the bytes are no such image or one too large.
bool DecodeImage(std::span<const std::uint8_t> file, Rgba& image, std::string& why);

// The console colour nearest to each pixel in a perceptual colour space
// (OKLab), a transparent pixel taken over black, the screen's background;
// with `dither`, each pixel's error spread to its neighbours
// (Floyd-Steinberg, in linear light). Rows from the top.
std::vector<std::uint8_t> ScreenColours(const Rgba& image, bool dither);

// The row-RLE file of `colours` (width x height, rows from the top): the
// bottom row first, each as maximal runs.
std::vector<std::uint8_t> EncodeRows(std::span<const std::uint8_t> colours, int width, int height);

}  // namespace viewer
