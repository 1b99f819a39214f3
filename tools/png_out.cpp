// The PNG files of the exporter, written with libpng.
#include <png.h>

#include <span>
#include <vector>

#include "formats/palette.h"
#include "tools/export.h"

namespace tools {

namespace {

// The one PNG writer: `height` rows of `row_bytes` each from `rows`, as
// libpng's `colour_type` at `bit_depth`, with `palette` where it has one;
// empty if libpng fails.
std::vector<std::uint8_t> WritePng(int width, int height, int bit_depth, int colour_type,
                                   std::span<const png_color> palette, const std::uint8_t* rows,
                                   std::size_t row_bytes) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + length);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, bit_depth, colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  // A palette picture's rows hold a colour number a byte, packed to four bits here.
  if (bit_depth < 8) png_set_packing(png);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(rows + std::size_t(y) * row_bytes));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const Pixels& pixels) {
  png_color colours[16];
  for (int i = 0; i < 16; ++i) {
    colours[i] = {formats::palette::kStandardPalette[i].red,
                  formats::palette::kStandardPalette[i].green,
                  formats::palette::kStandardPalette[i].blue};
  }
  return WritePng(pixels.width, pixels.height, 4, PNG_COLOR_TYPE_PALETTE, colours,
                  pixels.colours.data(), std::size_t(pixels.width));
}

std::vector<std::uint8_t> EncodePng(const RgbPixels& pixels) {
  return WritePng(pixels.width, pixels.height, 8, PNG_COLOR_TYPE_RGB, {}, pixels.bytes.data(),
                  std::size_t(pixels.width) * 3);
}

}  // namespace tools
