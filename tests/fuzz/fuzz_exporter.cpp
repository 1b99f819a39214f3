// Fuzzing the exporter with arbitrary picture files: the screen, the
// picture's own area (--crop), a thumbnail (--size) and the BMP of the
// picture's rows (--bmp, also scaled) are made without a fault, and each has
// the size its pixels say.
#include <algorithm>
#include <cstdint>
#include <span>

#include "tools/export.h"

namespace {

void Check(const tools::Pixels& pixels) {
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
  const tools::Pixels screen = tools::ScreenOf(file);
  Check(screen);
  const tools::Pixels crop = tools::CropToPicture(screen, file);
  Check(crop);
  for (const int side : {1, 7, 128, 256}) {
    const tools::Box box{side, side};
    const tools::Pixels thumbnail = tools::FitInto(crop.width > 0 ? crop : screen, box);
    Check(thumbnail);
    if (thumbnail.width > side || thumbnail.height > side) __builtin_trap();
    const tools::RgbPixels averaged = tools::AverageInto(crop.width > 0 ? crop : screen, box);
    if (averaged.width != thumbnail.width || averaged.height != thumbnail.height ||
        averaged.bytes.size() != std::size_t(averaged.width) * averaged.height * 3) {
      __builtin_trap();
    }
  }
  // The BMP of the picture's own rows, as it is and as a thumbnail, is
  // exactly as long as its header says. A file of a few bytes a row can ask
  // for gigabytes (only a disk bounds that), so the whole picture is made
  // only where a screen could hold it.
  const tools::ReadAt read = [file](std::uint64_t position, std::span<std::uint8_t> into) {
    const std::size_t count = std::min<std::size_t>(into.size(), file.size() - position);
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(position), count, into.begin());
    return count;
  };
  const tools::PictureShape shape = tools::MeasurePicture(size, read);
  if (shape.has_whole_row != tools::HasWholeRow(file)) __builtin_trap();
  if (shape.width == 0) return 0;
  for (const int side : {0, 7, 128}) {
    const tools::Box fit{side, side};
    const tools::PictureShape fitted = tools::Fitted(shape, fit);
    if (side > 0 && (fitted.width > std::uint32_t(side) || fitted.height > std::uint64_t(side))) {
      __builtin_trap();
    }
    if (tools::BmpSize(fitted) > 4 * 640 * 480) continue;
    std::uint64_t written = 0;
    tools::WriteBmp(size, read, shape, fit, [&](std::span<const std::uint8_t> bytes) {
      written += bytes.size();
      return true;
    });
    if (written != tools::BmpSize(fitted)) __builtin_trap();
  }
  return 0;
}
