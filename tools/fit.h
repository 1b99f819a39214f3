// Fitting a picture into a box in linear light: what the importer's
// decoding and FitImage share.
#pragma once

#include <cstdint>

#include "tools/box.h"
#include "tools/import.h"

namespace tools {

// Pixels as they lie in memory: RGB or RGBA rows, `stride` bytes apart.
struct PixelView {
  const std::uint8_t* data;
  int width, height, stride, channels;
};

// `image` scaled down to fit `box`, each pixel the average of the area it
// covers in linear light (premultiplied by its alpha).
Rgba Fit(const PixelView& image, Box box);

}  // namespace tools
