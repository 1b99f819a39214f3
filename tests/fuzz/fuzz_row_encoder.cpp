// Fuzzing the converters' row packer against the plain encoder that takes
// one pixel at a time: the same bytes for every row, start and cut-off, from
// PackRow and from each kernel this processor can run.
#include <algorithm>
#include <vector>

#include "convert/encoder.h"
#include "convert/row_packer.h"
#include "formats/row_rle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int start = data[0] & 1;            // high or low nibble first
  const int cut = (data[0] >> 1) % 18 - 1;  // -1: no cut-off; 16: never matches
  const std::uint32_t width = data[1] | (data[2] & 0x3F) << 8;
  // Exactly the bytes the row touches, so that reading past them shows.
  const std::size_t touched = (width + start + 1) / 2;
  if (width == 0 || touched > size - 3) return 0;
  const std::vector<std::uint8_t> pixels(data + 3, data + 3 + touched);

  std::vector<std::uint8_t> colours;
  for (std::uint32_t pixel = start; pixel < width + start; ++pixel) {
    const std::uint8_t byte = pixels[pixel / 2];
    const int index = pixel % 2 == 0 ? byte >> 4 : byte & 15;
    const std::uint8_t colour = formats::bmp::kColourMap[index];
    if (cut >= 0 && colour == cut) break;
    colours.push_back(colour);
  }
  std::vector<std::uint8_t> expected;
  formats::rle::AppendRow(expected, colours);

  convert::PixelCounter counter = convert::kFirstPixel + start;
  convert::RowOut row;
  const convert::CutOff cut_off{cut >= 0, cut};
  const auto packed = convert::PackRow(pixels, counter, width, cut_off, row);
  if (counter != convert::kFirstPixel + start + width) __builtin_trap();
  if (!std::equal(packed.begin(), packed.end(), expected.begin(), expected.end())) {
    __builtin_trap();
  }

  std::vector<const convert::packing::Kernels*> kernels{&convert::packing::PlainKernels()};
  for (const auto* kernel : convert::packing::VectorKernels()) kernels.push_back(kernel);
  const auto* index_of_cut =
      std::find(formats::bmp::kColourMap.begin(), formats::bmp::kColourMap.end(), cut);
  for (const auto* kernel : kernels) {
    if (cut >= 0 && cut < 16 &&
        kernel->find(pixels.data(), start, width,
                     static_cast<std::uint8_t>(index_of_cut - formats::bmp::kColourMap.begin())) !=
            colours.size()) {
      __builtin_trap();
    }
    if (colours.empty()) continue;
    std::vector<std::uint8_t> runs(colours.size() + convert::packing::kRunSlack);
    runs.resize(kernel->pack(pixels.data(), start, colours.size(), runs.data()));
    if (!std::equal(runs.begin(), runs.end(), expected.begin() + 2, expected.end())) {
      __builtin_trap();
    }
  }
  return 0;
}
