// img2bmn's importer: images of every kind come in with their colours, and
// what is no image (or claims more than it holds) is refused.
#include "tools/import.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/palette.h"
#include "tests/fixtures.h"
#include "tools/export.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Append(void* context, void* data, int size) {
  auto& out = *static_cast<Bytes*>(context);
  out.insert(out.end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

// An RGBA PNG of `rgba` (4 bytes a pixel), as any program writes one.
Bytes TrueColourPng(int width, int height, const Bytes& rgba) {
  Bytes png;
  stbi_write_png_to_func(&Append, &png, width, height, 4, rgba.data(), width * 4);
  return png;
}

Bytes Rgba(int colour, int alpha = 255) {
  const palette::Rgb& c = palette::kStandardPalette[colour];
  return {c.red, c.green, c.blue, static_cast<std::uint8_t>(alpha)};
}

Bytes Repeat(const std::vector<Bytes>& pixels, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) {
    for (const Bytes& p : pixels) out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

std::vector<std::uint8_t> Imported(const Bytes& file, int& width, int& height) {
  viewer::Rgba image;
  std::string why;
  EXPECT_TRUE(viewer::DecodeImage(file, image, why)) << why;
  width = image.width;
  height = image.height;
  return viewer::ScreenColours(image, false);
}

TEST(Import, ImagesOfEveryKindComeInWithTheirColours) {
  // A 4-bit BMP whose palette lists the screen colours sorted by value, as
  // ImageMagick writes it: each index is its palette entry's colour.
  const std::uint8_t sorted[16] = {0, 1, 4, 5, 2, 3, 6, 8, 9, 12, 13, 10, 11, 14, 7, 15};
  // Rows of 3 bytes padded to 4, as the format has them.
  Bytes bmp = fixtures::BmpFile(5, 2, 1, [](int x, int row) { return (x + row * 5) % 16; });
  for (int i = 0; i < 16; ++i) {
    const palette::Rgb& c = palette::kStandardPalette[sorted[i]];
    bmp[54 + i * 4] = c.blue;
    bmp[55 + i * 4] = c.green;
    bmp[56 + i * 4] = c.red;
  }
  bmp[26] = 1;   // planes, as every writer sets it (the fixture leaves it out)
  bmp[46] = 16;  // colours used
  viewer::Pixels indexed{3, 2, {1, 2, 3, 14, 15, 0}};
  const struct {
    const char* what;
    Bytes file;
    int width, height;
    std::vector<std::uint8_t> colours;  // rows from the top
  } cases[] = {
      {"indexed PNG in the screen colours", viewer::EncodePng(indexed), 3, 2, {1, 2, 3, 14, 15, 0}},
      {"BMP with its own palette order",
       bmp,
       5,
       2,
       // The BMP's first row is the bottom one.
       {sorted[5], sorted[6], sorted[7], sorted[8], sorted[9], sorted[0], sorted[1], sorted[2],
        sorted[3], sorted[4]}},
      {"true colour, odd width",
       TrueColourPng(7, 1, Repeat({Rgba(9), Rgba(6)}, 4)),
       7,
       1,
       {9, 6, 9, 6, 9, 6, 9}},
      {"near colours",
       TrueColourPng(3, 1, Bytes{250, 250, 90, 255, 100, 100, 100, 255, 170, 80, 10, 255}),
       3,
       1,
       {14, 8, 6}},
      {"transparency over black",
       TrueColourPng(3, 1, Repeat({Rgba(15, 0), Rgba(12), Rgba(15, 0)}, 1)),
       3,
       1,
       {0, 12, 0}},
      {"1 x 1", TrueColourPng(1, 1, Rgba(13)), 1, 1, {13}},
      {"the largest width", TrueColourPng(65535, 1, Repeat({Rgba(10)}, 65535)), 65535, 1,
       std::vector<std::uint8_t>(65535, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int width = 0, height = 0;
    const auto colours = Imported(c.file, width, height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(colours, c.colours);
  }
}

TEST(Import, RowsAreWrittenBottomFirstAsMaximalRuns) {
  const std::vector<std::uint8_t> colours = {1, 1, 1, 2, 3, 3};  // 3 x 2, rows from the top
  EXPECT_EQ(viewer::EncodeRows(colours, 3, 2), (Bytes{0x00, 0x02, 0x02, 0x13, 0x00, 0x01, 0x21}));
}

TEST(Import, WhatIsNoImageIsRefused) {
  const Bytes png = TrueColourPng(64, 64, Repeat({Rgba(4)}, 64 * 64));
  Bytes truncated(png.begin(), png.begin() + png.size() / 2);
  // A PNG header that claims 60000 x 60000 pixels with a few bytes of data.
  Bytes lying(png.begin(), png.begin() + 60);
  for (int i : {16, 20}) {
    lying[i] = 0;
    lying[i + 1] = 0;
    lying[i + 2] = 0xEA;
    lying[i + 3] = 0x60;
  }
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"truncated", truncated},
      {"not an image", Bytes(5000, 0x42)},
      {"a header that lies about its size", lying},
      {"wider than a row can be", TrueColourPng(65536, 1, Repeat({Rgba(1)}, 65536))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    viewer::Rgba image;
    std::string why;
    EXPECT_FALSE(viewer::DecodeImage(c.file, image, why));
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
