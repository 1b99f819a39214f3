// Fuzzing the exporter with arbitrary picture files: the screen, the
// picture's own area (--crop), a thumbnail (--size) and the BMP of the
// picture's rows (--bmp) are made without a fault, and each has the size
// its pixels say.
#include <algorithm>
#include <cstdint>
#include <span>

#include "export.h"

namespace {

void Check(const viewer::Pixels& pixels) {
  if (pixels.colours.size() != std::size_t(pixels.width) * std::size_t(pixels.height)) {
    __builtin_trap();
  }
  for (const std::uint8_t colour : pixels.colours) {
    if (colour > 15) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const viewer::Pixels screen = viewer::ScreenOf(file);
  Check(screen);
  const viewer::Pixels crop = viewer::CropToPicture(screen, file);
  Check(crop);
  for (const int side : {1, 7, 128, 256}) {
    const viewer::Pixels thumbnail = viewer::FitInto(crop.width > 0 ? crop : screen, side);
    Check(thumbnail);
    if (thumbnail.width > side || thumbnail.height > side) __builtin_trap();
  }
  if (crop.width > 0) viewer::EncodeBmp(crop);
  // The whole picture is as big as its widest row times its rows; a file
  // of a few bytes a row can ask for gigabytes, which only the machine's
  // memory bounds, so only pictures of a size a screen could hold are made.
  std::size_t rows = 0, widest = 0;
  for (std::size_t at = 0; at < size; ++rows) {
    const std::size_t runs = std::size_t{data[at]} << 8 | (at + 1 < size ? data[at + 1] : 0);
    widest = std::max(widest, runs * 16);
    at += 2 + runs;
  }
  if (rows * widest <= 4 * 640 * 480) {
    const viewer::Pixels picture = viewer::PictureOf(file);
    Check(picture);
    viewer::EncodeBmp(picture);
  }
  return 0;
}
