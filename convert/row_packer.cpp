// The plain row packer: a pixel a step with no branches, a flat-area path
// that takes 16 pixels (8 bytes) of one colour at a time, and the choice of
// kernel.
#include "convert/row_packer.h"

#include <cstring>

#include "convert/encoder.h"

namespace convert::packing {
namespace {

// Both pixels of a byte, as console colours.
struct ColourPairs {
  std::array<std::uint8_t, 256> high{}, low{};
  constexpr ColourPairs() {
    for (int byte = 0; byte < 256; ++byte) {
      high[byte] = formats::bmp::kColourMap[byte >> 4];
      low[byte] = formats::bmp::kColourMap[byte & 15];
    }
  }
};
constexpr ColourPairs kPairs;

// The run being built is kept in `run` (colour and extra-pixel count, as
// its byte will be) and stored at out[w] after every pixel, like a row
// buffer whose last byte is rewritten with every pixel of its run.
struct Packer {
  std::uint8_t* out;
  std::ptrdiff_t w;  // place of the run byte being built; -1 before the first pixel
  std::uint8_t run;  // its value so far; 0xF0 | anything before the first pixel

  void Pixel(std::uint8_t colour) {
    const bool extends = colour == (run & 15) && run < 0xF0;
    w += !extends;
    run = extends ? static_cast<std::uint8_t>(run + 16) : colour;
    out[w] = run;
  }
};

std::size_t PackPlain(const std::uint8_t* byte, std::size_t first, std::size_t count,
                      std::uint8_t* runs) {
  Packer packer{runs, -1, 0xF0};
  std::size_t left = count;
  if (first == 1) {
    packer.Pixel(kPairs.low[*byte++]);
    --left;
  }
  while (left >= 2) {
    // A flat stretch: 8 bytes whose 16 pixels all have the run's colour fill
    // one whole run byte each.
    if (left >= 16 && packer.w >= 0) {
      std::uint64_t eight;
      std::memcpy(&eight, byte, 8);
      const std::uint8_t pair = *byte;
      if (eight == pair * 0x0101010101010101ull && (pair >> 4) == (pair & 15) &&
          kPairs.high[pair] == (packer.run & 15)) {
        packer.out[packer.w] = static_cast<std::uint8_t>(0xF0 | (packer.run & 15));
        packer.out[++packer.w] = packer.run;
        byte += 8;
        left -= 16;
        continue;
      }
    }
    const std::uint8_t left_colour = kPairs.high[*byte], right_colour = kPairs.low[*byte];
    if (left_colour != (packer.run & 15) && left_colour != right_colour) {
      // Two pixels that each start a run: the usual case in busy pictures.
      packer.out[packer.w + 1] = left_colour;
      packer.out[packer.w + 2] = right_colour;
      packer.w += 2;
      packer.run = right_colour;
    } else {
      packer.Pixel(left_colour);
      packer.Pixel(right_colour);
    }
    ++byte;
    left -= 2;
  }
  if (left == 1) packer.Pixel(kPairs.high[*byte]);
  return static_cast<std::size_t>(packer.w + 1);
}

std::size_t FindPlain(const std::uint8_t* bytes, std::size_t first, std::size_t count,
                      std::uint8_t index) {
  for (std::size_t pixel = 0; pixel < count; ++pixel) {
    const std::size_t nibble = first + pixel;
    const std::uint8_t byte = bytes[nibble / 2];
    if ((nibble % 2 == 0 ? byte >> 4 : byte & 15) == index) return pixel;
  }
  return count;
}

constexpr Kernels kPlain{"plain", PackPlain, FindPlain};

}  // namespace

const Kernels& PlainKernels() {
  return kPlain;
}

const Kernels& ChosenKernels() {
  static const Kernels& chosen = VectorKernels().empty() ? kPlain : *VectorKernels().back();
  return chosen;
}

}  // namespace convert::packing
