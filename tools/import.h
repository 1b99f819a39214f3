// Pictures in: an image as the desktop shows it (decoded by GdkPixbuf,
// upright, a GIF's first frame as it is first seen), fitted to a box in
// linear light, its pixels mapped to the 16 screen colours and written as
// row-RLE, for img2bmn.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/box.h"
#include "tools/image_source.h"

namespace tools {

// An image as 8-bit sRGB with alpha, rows from the top.
struct Rgba {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bytes;  // 4 a pixel
};

// The graphics screen: what a picture is fitted to unless told otherwise.
inline constexpr Box kScreenBox = {640, 480};
// The largest a picture may come in as unfitted: rows of at most 65535
// pixels, as the converters take them.
inline constexpr int kMaxSide = 65535;

// The size a `width` x `height` picture takes in `box`: scaled down to fit,
// its shape kept, never scaled up.
Box FittedSize(int width, int height, Box box);

// Decodes a PNG, JPEG, GIF, BMP or WebP (told by its signature, checked whole
// first), turned upright as its EXIF orientation says; a GIF is its first
// frame as shown (all its images up to the first delay, the logical
// screen's background where none draws). With `fit`, it is scaled down to
// fit that box (a JPEG already while it is decoded). False with `why` in
// words when it is no such image, not whole, or too large.
// The file is read a piece at a time, as it is checked and decoded.
bool DecodeImage(const ImageSource& file, const Box* fit, Rgba& image, std::string& why);
bool DecodeImage(std::span<const std::uint8_t> file, const Box* fit, Rgba& image, std::string& why);

// `image` scaled down to fit `box`, each pixel the average of the area it
// covers in linear light (premultiplied by its alpha).
Rgba FitImage(const Rgba& image, Box box);

// The screen colour of each pixel, a transparent one taken over black, the
// screen's background: the nearest to the eye (in OKLab), a neutral pixel
// always one of the four greys. With `dither`, the choice and the error
// live in linear light: a colour the 16 cannot mix is first brought within
// their reach (its lightness and hue kept, its chroma cut), each pixel's
// error is carried to its neighbours, Floyd-Steinberg in serpentine order,
// each pixel the colour nearest in that light, the choice and the error's
// shares shaken a little by a hash of the pixel's place (so that dots do
// not line up, and the same picture gives the same colours); in a neutral
// pixel only its lightness error is carried. Rows from the top.
std::vector<std::uint8_t> ScreenColours(const Rgba& image, bool dither);

// Whether `image` wants dots: a photograph or a smooth gradient does, whose
// colours are many and none of them covers much of it; a picture already
// in the 16 colours, or flat artwork whose few colours cover nearly all of
// it (antialiased edges and all), does not. Opaque pixels are counted, a
// large picture's on a grid of about a million.
bool WantsDither(const Rgba& image);

// The row-RLE file of `colours` (width x height, rows from the top): the
// bottom row first, each as maximal runs.
std::vector<std::uint8_t> EncodeRows(std::span<const std::uint8_t> colours, int width, int height);

}  // namespace tools
