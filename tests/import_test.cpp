// img2bmn's importer: real files of every format it reads come in as the
// desktop shows them (ImageMagick writes them here from one lopsided
// picture), what is no such image or not whole is refused in words, greys
// stay grey, dithered regions keep their colour at least as well as
// ImageMagick's remap, and fitting averages in linear light.
#include "tools/import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "formats/palette.h"
#include "formats/row_rle.h"
#include "tests/kit/colour_measure.h"
#include "tests/kit/fixtures.h"
#include "tests/kit/hostile_images.h"
#include "tests/kit/test_support.h"
#include "tools/export.h"

namespace {

namespace fs = std::filesystem;
using kit::Bytes;
using kit::ReadFile;
using kit::TempFolder;
using kit::WriteFile;

bool HaveImageMagick() {
  return std::system("command -v convert >/dev/null 2>&1") == 0;
}

// A screen colour for every cell, no two corners alike.
int Lopsided(int x, int y) {
  return (x * 5 + y * 3 + x * y) % 16;
}

// A PPM of `width` x `height` cells of `cell` pixels each, in the screen
// colours Lopsided gives, for ImageMagick to write in other formats.
Bytes Ppm(int width, int height, int cell) {
  const std::string header =
      "P6\n" + std::to_string(width * cell) + " " + std::to_string(height * cell) + "\n255\n";
  Bytes file(header.begin(), header.end());
  for (int y = 0; y < height * cell; ++y) {
    for (int x = 0; x < width * cell; ++x) {
      const formats::palette::Rgb& c =
          formats::palette::kStandardPalette[Lopsided(x / cell, y / cell)];
      file.insert(file.end(), {c.red, c.green, c.blue});
    }
  }
  return file;
}

tools::Rgba Decode(const Bytes& file, const tools::Box* fit = nullptr) {
  tools::Rgba image;
  std::string why;
  EXPECT_TRUE(tools::DecodeImage(file, fit, image, why)) << why;
  return image;
}

// The colour of the cell centres.
std::vector<int> Cells(const tools::Rgba& image, int width, int height) {
  const std::vector<std::uint8_t> colours = tools::ScreenColours(image, false);
  std::vector<int> cells;
  const int cell = image.width / width;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      cells.push_back(
          colours[std::size_t(y * cell + cell / 2) * image.width + x * cell + cell / 2]);
    }
  }
  return cells;
}

std::vector<int> ExpectedCells(int width, int height) {
  std::vector<int> cells;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) cells.push_back(Lopsided(x, y));
  }
  return cells;
}

int Convert(const std::string& arguments) {
  return std::system(("convert " + arguments + " 2>/dev/null").c_str());
}

TEST(Import, RealFilesOfEveryFormatComeInWithTheirColours) {
  if (!HaveImageMagick()) GTEST_SKIP() << "needs ImageMagick's convert";
  TempFolder folder;
  WriteFile("cells.ppm", Ppm(9, 7, 8));
  const struct {
    const char* what;
    const char* convert;  // cells.ppm to the file
  } cases[] = {
      {"PNG, true colour", "cells.ppm PNG24:f.png"},
      {"PNG, indexed", "cells.ppm PNG8:f.png"},
      {"PNG, 16 bits a channel", "cells.ppm -depth 16 PNG48:f.png"},
      {"PNG, interlaced", "cells.ppm -interlace PNG PNG24:f.png"},
      {"PNG, with alpha", "cells.ppm -alpha set PNG32:f.png"},
      {"JPEG", "cells.ppm -quality 100 f.jpg"},
      {"JPEG, progressive", "cells.ppm -quality 100 -interlace JPEG f.jpg"},
      {"GIF", "cells.ppm f.gif"},
      {"BMP, 24 bits", "cells.ppm BMP3:f.bmp"},
      {"BMP, 4 bits", "cells.ppm -colors 16 BMP3:f.bmp"},
      {"BMP, 8 bits run-length", "cells.ppm -colors 16 -type Palette -compress RLE BMP3:f.bmp"},
      {"BMP, 32 bits with bit masks", "cells.ppm -alpha set -define bmp:format=bmp4 BMP:f.bmp"},
      {"BMP, OS/2 header", "cells.ppm -colors 16 BMP2:f.bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"f.png", "f.jpg", "f.gif", "f.bmp"}) fs::remove(name);
    ASSERT_EQ(Convert(c.convert), 0);
    Bytes file;
    for (const char* name : {"f.png", "f.jpg", "f.gif", "f.bmp"}) {
      if (fs::exists(name)) file = ReadFile(name);
    }
    const tools::Rgba image = Decode(file);
    ASSERT_EQ(image.width, 72);
    ASSERT_EQ(image.height, 56);
    EXPECT_EQ(Cells(image, 9, 7), ExpectedCells(9, 7));
  }
}

// An Exif segment saying how the picture is turned, put after a JPEG's start.
Bytes WithOrientation(const Bytes& jpeg, int orientation) {
  const Bytes tiff = {'I',
                      'I',
                      42,
                      0,
                      8,
                      0,
                      0,
                      0,  // little-endian, the directory at 8
                      1,
                      0,  // one entry:
                      0x12,
                      0x01,
                      3,
                      0,
                      1,
                      0,
                      0,
                      0,  // orientation, a short
                      static_cast<std::uint8_t>(orientation),
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0};  // no next directory
  Bytes segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  segment[3] = static_cast<std::uint8_t>(segment.size() - 2);
  Bytes turned(jpeg.begin(), jpeg.begin() + 2);
  turned.insert(turned.end(), segment.begin(), segment.end());
  turned.insert(turned.end(), jpeg.begin() + 2, jpeg.end());
  return turned;
}

// A GIF of one-colour images on a `width` x `height` screen whose palette
// is the screen colours, its background `background`; each image's data
// written uncompressed (a clear code before the dictionary would grow).
struct GifTile {
  int left, top, width, height, colour, delay;
};
Bytes Gif(int width, int height, int background, const std::vector<GifTile>& tiles) {
  const auto put16 = [](Bytes& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
  };
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
  put16(gif, width);
  put16(gif, height);
  gif.insert(gif.end(), {0xF3, static_cast<std::uint8_t>(background), 0});  // 16 colours
  for (const formats::palette::Rgb& c : formats::palette::kStandardPalette)
    gif.insert(gif.end(), {c.red, c.green, c.blue});
  for (const GifTile& tile : tiles) {
    gif.insert(gif.end(), {0x21, 0xF9, 4, 0x04});  // drawn over what was there
    put16(gif, tile.delay);
    gif.insert(gif.end(), {0, 0});
    gif.push_back(',');
    put16(gif, tile.left);
    put16(gif, tile.top);
    put16(gif, tile.width);
    put16(gif, tile.height);
    gif.push_back(0);
    // Codes of 5 bits (code size 4): 16 is clear, 17 the end.
    std::vector<int> codes = {16};
    for (int i = 0, since_clear = 0; i < tile.width * tile.height; ++i) {
      if (since_clear == 14) {
        codes.push_back(16);
        since_clear = 0;
      }
      codes.push_back(tile.colour);
      ++since_clear;
    }
    codes.push_back(17);
    Bytes data;
    int bits = 0, filled = 0;
    for (const int code : codes) {
      bits |= code << filled;
      filled += 5;
      while (filled >= 8) {
        data.push_back(static_cast<std::uint8_t>(bits & 0xFF));
        bits >>= 8;
        filled -= 8;
      }
    }
    if (filled > 0) data.push_back(static_cast<std::uint8_t>(bits));
    gif.push_back(4);
    for (std::size_t at = 0; at < data.size(); at += 255) {
      const std::size_t length = std::min<std::size_t>(255, data.size() - at);
      gif.push_back(static_cast<std::uint8_t>(length));
      gif.insert(gif.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                 data.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    gif.push_back(0);
  }
  gif.push_back(';');
  return gif;
}

// A photo turned by its Exif orientation comes in upright; a GIF comes in as
// it is first seen: its images up to the first delay, the logical screen's
// background where none draws, an image reaching past the screen clipped;
// a picture larger than its box is fitted.
TEST(Import, PhotosUprightGifsAsFirstSeenAndFitted) {
  if (!HaveImageMagick()) GTEST_SKIP() << "needs ImageMagick's convert";
  TempFolder folder;
  WriteFile("cells.ppm", Ppm(9, 7, 8));
  ASSERT_EQ(Convert("cells.ppm -quality 100 f.jpg"), 0);
  // 6: the camera was turned a quarter to the right; the top row is the right column.
  const tools::Rgba turned = Decode(WithOrientation(ReadFile("f.jpg"), 6));
  ASSERT_EQ(turned.width, 56);
  ASSERT_EQ(turned.height, 72);
  const std::vector<int> cells = Cells(turned, 7, 9);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 7; ++x) EXPECT_EQ(cells[y * 7 + x], Lopsided(y, 6 - x)) << x << " " << y;
  }

  // Four tiles with no delay between them, then a frame shown later; the
  // screen is 20 x 12, its background LightCyan; the second tile reaches
  // past the screen's right edge.
  const Bytes tiles = Gif(20, 12, formats::rle::LightCyan,
                          {{0, 0, 6, 6, formats::rle::Red, 0},
                           {15, 0, 9, 6, formats::rle::Blue, 0},
                           {0, 6, 6, 6, formats::rle::Green, 50},
                           {0, 0, 20, 12, formats::rle::Yellow, 50}});
  const tools::Rgba gif = Decode(tiles);
  ASSERT_EQ(gif.width, 20);
  ASSERT_EQ(gif.height, 12);
  const std::vector<std::uint8_t> shown = tools::ScreenColours(gif, false);
  const auto at = [&](int x, int y) { return int(shown[std::size_t(y) * 20 + x]); };
  EXPECT_EQ(at(2, 2), formats::rle::Red);
  EXPECT_EQ(at(17, 2), formats::rle::Blue);  // clipped at the screen's edge, not refused
  EXPECT_EQ(at(2, 8), formats::rle::Green);
  EXPECT_EQ(at(10, 8), formats::rle::LightCyan);  // no image draws there before the first delay

  // A 400 x 300 picture into the screen stays as it is; 1600 x 1200 is
  // fitted to 640 x 480, 1200 x 1600 to 360 x 480, a JPEG already while decoded.
  ASSERT_EQ(Convert("-size 1600x1200 xc:'rgb(0,170,170)' -quality 95 big.jpg"), 0);
  ASSERT_EQ(Convert("-size 1200x1600 xc:'rgb(0,170,170)' PNG24:tall.png"), 0);
  for (const auto& [name, width, height] :
       {std::tuple{"big.jpg", 640, 480}, std::tuple{"tall.png", 360, 480}}) {
    const tools::Rgba fitted = Decode(ReadFile(name), &tools::kScreenBox);
    EXPECT_EQ(fitted.width, width) << name;
    EXPECT_EQ(fitted.height, height) << name;
    EXPECT_EQ(tools::ScreenColours(fitted, false)[0], formats::rle::Cyan) << name;
  }
}

bool HaveLibwebpTools() {
  return std::system(
             "{ command -v cwebp && command -v dwebp && command -v img2webp; } >/dev/null") == 0;
}

// A PAM that dwebp writes: RGBA rows under a few lines of header.
tools::Rgba ReadPam(const fs::path& name) {
  const Bytes file = ReadFile(name);
  const std::string text(file.begin(), file.end());
  const std::size_t end = text.find("ENDHDR\n");
  tools::Rgba image;
  if (end == std::string::npos) return image;
  image.width = std::stoi(text.substr(text.find("WIDTH ") + 6));
  image.height = std::stoi(text.substr(text.find("HEIGHT ") + 7));
  image.bytes.assign(file.begin() + static_cast<std::ptrdiff_t>(end + 7), file.end());
  return image;
}

// A WebP comes in as libwebp's own dwebp decodes it: lossy, lossless, with
// alpha; an animation as its first frame; a large one fitted. A lossy one
// cut inside its picture data is refused, never drawn half empty.
TEST(Import, WebpComesInAsLibwebpDecodesIt) {
  if (!HaveImageMagick() || !HaveLibwebpTools()) {
    GTEST_SKIP() << "needs ImageMagick's convert and libwebp's cwebp, dwebp and img2webp";
  }
  TempFolder folder;
  ASSERT_EQ(Convert("-size 320x240 -seed 5 plasma:fractal -blur 0x2 PNG24:wall.png"), 0);
  ASSERT_EQ(Convert("wall.png -alpha set -channel A -fx 'i/w' PNG32:fading.png"), 0);
  ASSERT_EQ(Convert("-size 320x240 xc:navy PNG24:navy.png"), 0);
  const struct {
    const char* what;
    const char* make;
  } cases[] = {
      {"lossy", "cwebp -quiet -q 80 wall.png -o f.webp"},
      {"lossless", "cwebp -quiet -lossless wall.png -o f.webp"},
      {"lossy with alpha", "cwebp -quiet -q 80 fading.png -o f.webp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(std::system(c.make), 0);
    ASSERT_EQ(std::system("dwebp -quiet f.webp -pam -o f.pam"), 0);
    const tools::Rgba expected = ReadPam("f.pam");
    ASSERT_EQ(expected.width, 320);
    const tools::Rgba image = Decode(ReadFile("f.webp"));
    EXPECT_EQ(image.width, expected.width);
    EXPECT_EQ(image.height, expected.height);
    EXPECT_TRUE(image.bytes == expected.bytes);
  }
  // Two lossless frames: the first is the wall's every pixel, never the navy.
  ASSERT_EQ(std::system("img2webp -lossless -d 500 wall.png navy.png -o anim.webp >/dev/null"), 0);
  EXPECT_TRUE(Decode(ReadFile("anim.webp")).bytes == Decode(ReadFile("wall.png")).bytes);
  // 1600 x 1200, fitted to the screen: as dwebp's full picture fitted.
  ASSERT_EQ(Convert("wall.png -resize 1600x1200 PNG24:large.png"), 0);
  ASSERT_EQ(std::system("cwebp -quiet -q 90 large.png -o large.webp"), 0);
  ASSERT_EQ(std::system("dwebp -quiet large.webp -pam -o large.pam"), 0);
  const tools::Rgba fitted = Decode(ReadFile("large.webp"), &tools::kScreenBox);
  const tools::Rgba expected = tools::FitImage(ReadPam("large.pam"), tools::kScreenBox);
  ASSERT_EQ(fitted.width, 640);
  ASSERT_EQ(fitted.bytes.size(), expected.bytes.size());
  double difference = 0;
  for (std::size_t i = 0; i < fitted.bytes.size(); ++i)
    difference += std::abs(fitted.bytes[i] - expected.bytes[i]);
  EXPECT_LT(difference / fitted.bytes.size(), 1.0);
  // The lossy wall cut at two thirds of its picture data, its chunk and RIFF
  // sizes mended to match: whole as a container, not as a picture.
  ASSERT_EQ(std::system("cwebp -quiet -q 80 wall.png -o f.webp"), 0);
  Bytes cut = ReadFile("f.webp");
  ASSERT_EQ(std::string(cut.begin() + 12, cut.begin() + 16), "VP8 ");
  const std::uint32_t kept = (static_cast<std::uint32_t>(cut.size()) - 20) * 2 / 3 & ~1u;
  cut.resize(20 + kept);
  for (const auto& [at, value] : {std::pair{4u, kept + 12}, std::pair{16u, kept}}) {
    for (int i = 0; i < 4; ++i) cut[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  tools::Rgba image;
  std::string why;
  EXPECT_FALSE(tools::DecodeImage(cut, &tools::kScreenBox, image, why));
  EXPECT_EQ(why, "truncated: the WebP's picture data ends before its last block");
}

TEST(Import, FittingKeepsTheShapeAndAveragesInLinearLight) {
  const struct {
    int width, height;
    tools::Box box, expected;
  } sizes[] = {
      {640, 480, tools::kScreenBox, {640, 480}},
      {400, 300, tools::kScreenBox, {400, 300}},
      {4000, 3000, tools::kScreenBox, {640, 480}},
      {3000, 4000, tools::kScreenBox, {360, 480}},
      {22500, 33300, tools::kScreenBox, {324, 480}},
      {100000, 10, tools::kScreenBox, {640, 1}},
      {300, 200, {100, 100}, {100, 67}},
  };
  for (const auto& s : sizes) {
    const tools::Box fitted = tools::FittedSize(s.width, s.height, s.box);
    EXPECT_EQ(fitted.width, s.expected.width) << s.width << " x " << s.height;
    EXPECT_EQ(fitted.height, s.expected.height) << s.width << " x " << s.height;
  }
  // Black and white pixels halve to the grey that gives half the light:
  // 188, not the 128 halfway between their numbers.
  tools::Rgba checker{4, 2, {}};
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t value = (i + i / 4) % 2 ? 255 : 0;
    checker.bytes.insert(checker.bytes.end(), {value, value, value, 255});
  }
  const tools::Rgba half = tools::FitImage(checker, {2, 1});
  ASSERT_EQ(half.bytes.size(), 8u);
  EXPECT_EQ(half.bytes, (Bytes{188, 188, 188, 255, 188, 188, 188, 255}));
}

// The worst 16 x 16 region of `got` against `wanted`: the distance of their
// mean colours in OKLab, x 100 (1 is about a just noticeable difference).
double WorstRegion(const tools::Rgba& wanted, const tools::Rgba& got) {
  return kit::CompareRegions(wanted.bytes.data(), got.bytes.data(), wanted.width, wanted.height)
      .worst;
}

tools::Rgba InScreenColours(const tools::Rgba& image, const std::vector<std::uint8_t>& colours) {
  tools::Rgba shown = image;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const formats::palette::Rgb& c = formats::palette::kStandardPalette[colours[i]];
    shown.bytes[i * 4] = c.red;
    shown.bytes[i * 4 + 1] = c.green;
    shown.bytes[i * 4 + 2] = c.blue;
  }
  return shown;
}

// A grey is one of the four greys, plain or dithered, whatever its level
// (125 to 131 among them, which lie nearer cyan than any grey); dithering
// keeps every region's colour at least as well as ImageMagick's remap to
// the same colours does, with no region far off, saturated colours the 16
// cannot make and light areas included.
TEST(Import, GreysStayGreyAndDitheredRegionsKeepTheirColour) {
  tools::Rgba ramp{256, 64, {}};
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 256; ++x) {
      const auto level = static_cast<std::uint8_t>(x);
      ramp.bytes.insert(ramp.bytes.end(), {level, level, level, 255});
    }
  }
  for (const bool dither : {false, true}) {
    for (const std::uint8_t colour : tools::ScreenColours(ramp, dither)) {
      ASSERT_TRUE(colour == formats::rle::Black || colour == formats::rle::DarkGray ||
                  colour == formats::rle::LightGray || colour == formats::rle::White)
          << int(colour) << (dither ? " dithered" : "");
    }
  }
  if (!HaveImageMagick()) GTEST_SKIP() << "the comparison needs ImageMagick's convert";
  TempFolder folder;
  ASSERT_EQ(Convert(kit::ScreenColoursForImageMagick() + " screen.png"), 0);
  for (const char* picture :
       {"-size 320x240 -seed 3 plasma:fractal -blur 0x2",
        "-size 320x240 'gradient:#3070d0-#e8d090'",
        "-size 320x240 -seed 7 plasma:fractal -blur 0x3 -colorspace Gray",
        "-size 320x240 'xc:#1a2b6c' -fill none -stroke white -strokewidth 16 -draw 'circle "
        "160,120 160,30' -stroke none -fill '#d83020' -draw 'polygon 150,170 170,170 160,60'",
        "-size 320x240 xc:'#f4f0e8' -fill 'rgb(235,120,30)' -draw 'circle 160,120 160,20'",
        "-size 320x240 'gradient:#2040c0-#f08020' -rotate 90 -resize 320x240!",
        "-size 320x240 -seed 11 plasma:fractal -blur 0x8 -colorspace Gray -level -400%,100% "
        "-fill '#f0e8e0' -tint 30",
        "-size 320x240 -seed 5 plasma:fractal -blur 0x3 -fill white -colorize 75%"}) {
    SCOPED_TRACE(picture);
    ASSERT_EQ(Convert(std::string(picture) + " -depth 8 PNG24:source.png"), 0);
    ASSERT_EQ(Convert("source.png -dither FloydSteinberg -remap screen.png PNG24:theirs.png"), 0);
    const tools::Rgba source = Decode(ReadFile("source.png"));
    const tools::Rgba ours = InScreenColours(source, tools::ScreenColours(source, true));
    const tools::Rgba theirs = Decode(ReadFile("theirs.png"));
    EXPECT_LE(WorstRegion(source, ours), WorstRegion(source, theirs));
    EXPECT_LT(WorstRegion(source, ours), 15);
  }
}

// A flat colour the 16 cannot mix (too saturated) comes out as the mix of
// its lightness and hue that they can make: the dots' mean, in linear
// light, keeps both within a just noticeable difference.
TEST(Import, AColourOutOfReachKeepsItsLightnessAndHue) {
  for (const formats::palette::Rgb& flat :
       {formats::palette::Rgb{235, 120, 30}, formats::palette::Rgb{30, 200, 255},
        formats::palette::Rgb{150, 0, 255}, formats::palette::Rgb{250, 230, 20}}) {
    SCOPED_TRACE(std::to_string(flat.red) + "," + std::to_string(flat.green) + "," +
                 std::to_string(flat.blue));
    tools::Rgba image{96, 96, {}};
    for (int i = 0; i < 96 * 96; ++i) {
      image.bytes.insert(image.bytes.end(), {flat.red, flat.green, flat.blue, 255});
    }
    const std::vector<std::uint8_t> colours = tools::ScreenColours(image, true);
    std::array<double, 3> mean{};
    int count = 0;
    for (int y = 16; y < 80; ++y) {
      for (int x = 16; x < 80; ++x) {
        const formats::palette::Rgb& c = formats::palette::kStandardPalette[colours[y * 96 + x]];
        mean[0] += kit::LinearLight(c.red);
        mean[1] += kit::LinearLight(c.green);
        mean[2] += kit::LinearLight(c.blue);
        ++count;
      }
    }
    for (double& m : mean) m /= count;
    const kit::Lab got = kit::OkLab(mean),
                   wanted = kit::OkLabOfSrgb(flat.red, flat.green, flat.blue);
    const double chroma = std::hypot(got.a, got.b), wanted_chroma = std::hypot(wanted.a, wanted.b);
    const double hue_apart =
        std::remainder(std::atan2(got.b, got.a) - std::atan2(wanted.b, wanted.a), 2 * M_PI);
    EXPECT_NEAR(got.l, wanted.l, 0.01);
    // The hue's difference as a distance in OKLab, as far apart as it puts the two colours.
    EXPECT_LT(std::abs(2 * std::sqrt(chroma * wanted_chroma) * std::sin(hue_apart / 2)), 0.01);
    EXPECT_GT(chroma, 0.5 * wanted_chroma);  // kept as colour, not washed out
  }
}

// Dots by default where a picture wants them: a photograph and a gradient
// do, a picture in the 16 colours or in a few flat ones (edges blended)
// does not.
TEST(Import, APhotographIsDitheredByDefaultAndFlatArtworkIsNot) {
  const auto picture = [](int width, int height, auto colour) {
    tools::Rgba image{width, height, {}};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::array<std::uint8_t, 3> c = colour(x, y);
        image.bytes.insert(image.bytes.end(), {c[0], c[1], c[2], 255});
      }
    }
    return image;
  };
  const auto byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); };
  struct Case {
    const char* what;
    tools::Rgba image;
    bool dots;
  };
  const Case cases[] = {
      {"the 16 colours",
       picture(256, 400,
               [](int x, int y) {
                 const formats::palette::Rgb& c =
                     formats::palette::kStandardPalette[kit::Lopsided(x, y)];
                 return std::array<std::uint8_t, 3>{c.red, c.green, c.blue};
               }),
       false},
      {"a disc on a plain ground, its edge blended",
       picture(320, 240,
               [&](int x, int y) {
                 const double inside = std::clamp(80.5 - std::hypot(x - 160, y - 120), 0.0, 1.0);
                 return std::array<std::uint8_t, 3>{byte(26 + inside * 209), byte(43 + inside * 77),
                                                    byte(108 - inside * 78)};
               }),
       false},
      {"a gradient",
       picture(320, 240,
               [&](int x, int) {
                 return std::array<std::uint8_t, 3>{byte(32 + x * 0.65), byte(64 + x * 0.2),
                                                    byte(192 - x * 0.5)};
               }),
       true},
      {"a photograph's smooth light and shade",
       picture(320, 240,
               [&](int x, int y) {
                 const double v = 128 + 60 * std::sin(x / 23.0) * std::cos(y / 17.0) +
                                  30 * std::sin((x + y) / 9.0);
                 return std::array<std::uint8_t, 3>{byte(v), byte(v * 0.9 + 10), byte(v * 0.7)};
               }),
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(tools::WantsDither(c.image), c.dots) << c.what;
}

TEST(Import, RowsAreWrittenBottomFirstAsMaximalRuns) {
  const std::vector<std::uint8_t> colours = {1, 1, 1, 2, 3, 3};  // 3 x 2, rows from the top
  EXPECT_EQ(tools::EncodeRows(colours, 3, 2), (Bytes{0x00, 0x02, 0x02, 0x13, 0x00, 0x01, 0x21}));
}

// Refusals name what is wrong, at once: no decoder sees a file that is not
// whole, or whose header claims more than is decoded.
// A file refused, with words that say why.
struct Refusal {
  const char* what;
  Bytes file;
  const char* words;
};

void ExpectRefused(std::span<const Refusal> cases) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    tools::Rgba image;
    std::string why;
    EXPECT_FALSE(tools::DecodeImage(c.file, &tools::kScreenBox, image, why));
    EXPECT_NE(why.find(c.words), std::string::npos) << why;
  }
}

TEST(Import, WhatIsNoImageOrNotWholeIsRefusedInWords) {
  tools::Pixels tiny{3, 2, {1, 2, 3, 14, 15, 0}};
  const Bytes png = tools::EncodePng(tiny);
  Bytes lying_png = png;  // IHDR: 60000 x 60000
  for (int i : {16, 20}) {
    lying_png[i] = 0;
    lying_png[i + 1] = 0;
    lying_png[i + 2] = 0xEA;
    lying_png[i + 3] = 0x60;
  }
  Bytes lying_gif = {'G', 'I', 'F', '8',  '9',  'a',  0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0, ',', 0,
                     0,   0,   0,   0xFF, 0xFF, 0xFF, 0xFF, 0,    2,    2,    0x4C, 0x01, 0, ';'};
  // A baseline JPEG's frame header claiming 16384 x 16384, with a few bytes
  // of picture data.
  Bytes lying_jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0x40, 0,  0x40, 0,    1,    1,    0x11, 0,
                      0xFF, 0xDA, 0,    8,    1, 1,  0, 0,    63, 0,    0x12, 0x34, 0xFF, 0xD9};
  Bytes bmp = kit::BmpFile(20, 10, 2, [](int x, int y) { return (x + y) % 16; });
  // A WebP's canvas and its lossless header claiming 16384 x 16384, with a
  // byte of picture data.
  Bytes lying_webp = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W',  'E',  'B',  'P',  'V',  'P',  '8',
                      'X', 10,  0,   0,   0,  0, 0, 0, 0,    0xFF, 0x3F, 0,    0xFF, 0x3F, 0,
                      'V', 'P', '8', 'L', 5,  0, 0, 0, 0x2F, 0xFF, 0xFF, 0xFF, 0x0F, 0,    0};
  const Refusal cases[] = {
      {"empty", {}, "an empty file"},
      {"text", Bytes(500, 'x'), "not a picture img2bmn reads (PNG, JPEG, GIF, BMP or WebP)"},
      {"a TIFF", Bytes{'I', 'I', '*', 0, 8, 0, 0, 0},
       "a picture in TIFF, which img2bmn does not read"},
      {"a Photoshop file", Bytes{'8', 'B', 'P', 'S', 0, 1}, "a picture in Photoshop"},
      {"a PNM", Bytes{'P', '6', '\n', '1', ' ', '1', '\n'}, "a picture in PNM"},
      {"a PNG cut short", Bytes(png.begin(), png.end() - 13), "truncated"},
      {"a BMP cut short", Bytes(bmp.begin(), bmp.end() - 7), "truncated: the BMP ends"},
      {"a JPEG cut short", Bytes(lying_jpeg.begin(), lying_jpeg.end() - 2), "truncated"},
      {"a GIF cut short", Bytes(lying_gif.begin(), lying_gif.end() - 1), "truncated"},
      {"a PNG claiming 60000 x 60000", lying_png, "too short for its 60000 x 60000 pixels"},
      {"a GIF claiming 65535 x 65535", lying_gif, "picture data ends before its last pixel"},
      {"a JPEG claiming 16384 x 16384", lying_jpeg, "far too short for its 16384 x 16384"},
      {"a WebP cut short", Bytes(lying_webp.begin(), lying_webp.end() - 3), "truncated"},
      {"a WebP claiming 16384 x 16384", lying_webp, "too large: 16384 x 16384 pixels"},
  };
  ExpectRefused(cases);
  // Kept at its own size, a picture wider than a row-RLE row is refused.
  {
    const Bytes wide =
        tools::EncodePng(tools::Pixels{65536, 1, std::vector<std::uint8_t>(65536, 1)});
    tools::Rgba image;
    std::string why;
    EXPECT_FALSE(tools::DecodeImage(wide, nullptr, image, why));
    EXPECT_NE(why.find("at most 65535 on a side"), std::string::npos) << why;
    EXPECT_TRUE(tools::DecodeImage(wide, &tools::kScreenBox, image, why)) << why;
    EXPECT_EQ(image.width, 640);
  }
}

// Files whole as containers whose data stops inside the picture, or which
// claim far more than they hold, or hold thousands of scans or frames: each
// refused in words before a decoder makes a pixel of it. Their time and
// memory are import_bench's.
TEST(Import, DataShortInsideAWholeFileOrClaimingMoreIsRefused) {
  using namespace kit;
  const Refusal cases[] = {
      {"a PNG whose data holds half its rows", PngWithRows(64, 64, 32),
       "truncated: the PNG's picture data ends before its last row"},
      {"a JPEG cut in its scan, its end marker put after", JpegCutInsideItsScan(256, 256, 0.5),
       "truncated: the JPEG's picture data ends before its last block"},
      {"a GIF whose picture data is cut and closed", GifOf(64, 64, 1, 64, 64, 0, 0.5),
       "truncated: a GIF image's picture data ends before its last pixel"},
      {"a run-length BMP whose runs end half way", RleBmpWithRows(64, 64, 32),
       "truncated: the BMP's runs end before its last pixel"},
      {"a PNG of 16384 x 16384 with data for 4 rows", PngWithRows(16384, 16384, 4),
       "far too short for its 16384 x 16384 pixels"},
      {"a GIF of a 16384 x 16384 screen and a 1 x 1 image", GifOf(16384, 16384, 1, 1, 1, 0),
       "too large: 16384 x 16384 pixels, more than the"},
      {"a run-length BMP of 16384 x 16384 that ends at once", RleBmpWithRows(16384, 16384, 0),
       "too large: 16384 x 16384 pixels"},
      {"a progressive JPEG of 3000 scans", JpegOfScans(64, 64, 3000), "more than 100 scans"},
      {"a progressive JPEG of 12000 x 12000", ProgressiveJpegClaiming(12000, 12000, 300000),
       "too large: a progressive JPEG of 12000 x 12000 pixels in 1 scan is held whole while it is "
       "decoded (274 MiB), and img2bmn holds at most 256 MiB"},
      {"a GIF of 2000 images shown at once", GifOf(64, 64, 2000, 8, 8, 0),
       "draws more than 256 images before it shows one"},
  };
  ExpectRefused(cases);
  // An image that lies past the screen, to be cleared before the next one is
  // drawn, comes in as the next one draws it: GdkPixbuf's GIF loader would
  // clear it with a negative length on its own screen.
  {
    Bytes gif = GifOf(4, 4, 1, 2, 2, 0);
    gif.pop_back();     // the trailer
    gif[28] |= 2 << 2;  // its disposal: restore the background
    gif[34] = 0x00;     // its left edge: 1024
    gif[35] = 0x04;
    const Bytes next = GifOf(4, 4, 1, 4, 4, 0);
    gif.insert(gif.end(), next.begin() + 25, next.end());
    const tools::Rgba image = Decode(gif);
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 4);
  }
  // The same kinds whole come in: the data reaches the last row, a
  // progressive JPEG of its own few scans, the first of 2000 frames.
  for (const Bytes& whole :
       {PngWithRows(64, 48, 48), JpegCutInsideItsScan(64, 48, 1.0), GifOf(64, 48, 1, 64, 48, 0),
        RleBmpWithRows(64, 48, 48), JpegOfScans(64, 48, 1), GifOf(64, 48, 2000, 64, 48, 10)}) {
    const tools::Rgba image = Decode(whole);
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 48);
  }
}

}  // namespace
