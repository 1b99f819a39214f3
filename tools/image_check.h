// What an image file is, told by its signature, and whether it is whole,
// told by walking its container (PNG chunks, JPEG markers, GIF blocks, BMP
// rows) before any decoder sees it: a truncated file is refused, never drawn
// half black, and a header's size is known before anything is decoded.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/palette.h"

namespace viewer {

enum class ImageFormat { kPng, kJpeg, kGif, kBmp };

// The formats img2bmn reads, as --help names them.
inline constexpr char kImageFormats[] = "PNG, JPEG, GIF or BMP";

struct ImageFacts {
  ImageFormat format = ImageFormat::kPng;
  std::uint32_t width = 0, height = 0;  // as the header says
  // A GIF's images in order (their place on the logical screen and their
  // delay in hundredths of a second), and the logical screen's background
  // colour where it has one.
  struct GifImage {
    std::uint32_t left, top, width, height;
    std::uint32_t delay;
  };
  std::vector<GifImage> gif_images;
  bool has_background = false;
  palette::Rgb background{};
};

// The format's name as a user knows it ("JPEG").
const char* FormatName(ImageFormat format);

// Recognises `file` by its signature and checks that everything its header
// promises is there; false with `why` in words ("truncated: its last PNG
// chunk is cut off", "a TGA picture, which img2bmn does not read").
bool CheckImage(std::span<const std::uint8_t> file, ImageFacts& facts, std::string& why);

}  // namespace viewer
