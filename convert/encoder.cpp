// Row packing at a pixel a step with no branches, and a flat-area path that
// takes 16 pixels (8 bytes) of one colour at a time.
#include "encoder.h"

#include <cstring>

#include "helpers.h"

namespace convert {
namespace {

// Both pixels of a byte, as console colours.
struct ColourPairs {
  std::array<std::uint8_t, 256> high{}, low{};
  constexpr ColourPairs() {
    for (int byte = 0; byte < 256; ++byte) {
      high[byte] = kBmpColourMap[byte >> 4];
      low[byte] = kBmpColourMap[byte & 15];
    }
  }
};
constexpr ColourPairs kPairs;

// The run being built is kept in `run` (colour and extra-pixel count, as
// its byte will be) and stored at out[w] after every pixel, like a row
// buffer whose last byte is rewritten with every pixel of its run.
struct Packer {
  std::uint8_t* out;
  std::size_t w;     // place of the run byte being built
  std::uint8_t run;  // its value so far; 0xF0 | anything before the row's first pixel

  void Pixel(std::uint8_t colour) {
    const bool extends = colour == (run & 15) && run < 0xF0;
    w += !extends;
    run = extends ? static_cast<std::uint8_t>(run + 16) : colour;
    out[w] = run;
  }
};

std::uint8_t Nibble(std::span<const std::uint8_t> bytes, PixelCounter counter) {
  const std::uint8_t byte = bytes[counter / 2 - 1];
  return counter % 2 == 0 ? byte >> 4 : byte & 15;
}

// Pixels before the first one of the cut-off colour.
std::uint32_t PixelsBeforeCut(std::span<const std::uint8_t> bytes, PixelCounter counter,
                              std::uint32_t width, CutOff cut_off) {
  if (!cut_off.used || cut_off.colour < 0 || cut_off.colour > 15) return width;
  for (std::uint32_t x = 0; x < width; ++x) {
    if (kBmpColourMap[Nibble(bytes, counter + x)] == cut_off.colour) return x;
  }
  return width;
}

}  // namespace

std::span<const std::uint8_t> PackRow(std::span<const std::uint8_t> pixel_bytes,
                                      PixelCounter& counter, std::uint32_t width, CutOff cut_off,
                                      RowOut& row) {
  const std::uint32_t pixels = PixelsBeforeCut(pixel_bytes, counter, width, cut_off);
  if (row.bytes.size() < std::size_t{pixels} + 2) row.bytes.resize(std::size_t{pixels} + 2);
  Packer packer{row.bytes.data(), 1, 0xF0};
  PixelCounter at = counter;
  const PixelCounter end = counter + pixels;
  if (at < end && at % 2 == 1) packer.Pixel(kBmpColourMap[Nibble(pixel_bytes, at++)]);
  const std::uint8_t* byte = pixel_bytes.data() + (at / 2 - 1);
  while (end - at >= 2) {
    // A flat stretch: 8 bytes whose 16 pixels all have the run's colour fill
    // one whole run byte each.
    if (end - at >= 16 && packer.w >= 2) {
      std::uint64_t eight;
      std::memcpy(&eight, byte, 8);
      const std::uint8_t pair = *byte;
      if (eight == pair * 0x0101010101010101ull && (pair >> 4) == (pair & 15) &&
          kPairs.high[pair] == (packer.run & 15)) {
        packer.out[packer.w] = static_cast<std::uint8_t>(0xF0 | (packer.run & 15));
        packer.out[++packer.w] = packer.run;
        byte += 8;
        at += 16;
        continue;
      }
    }
    const std::uint8_t left = kPairs.high[*byte], right = kPairs.low[*byte];
    if (left != (packer.run & 15) && left != right) {
      // Two pixels that each start a run: the usual case in busy pictures.
      packer.out[packer.w + 1] = left;
      packer.out[packer.w + 2] = right;
      packer.w += 2;
      packer.run = right;
    } else {
      packer.Pixel(left);
      packer.Pixel(right);
    }
    ++byte;
    at += 2;
  }
  if (at < end) packer.Pixel(kPairs.high[*byte]);
  const std::size_t runs = packer.w - 1;
  row.bytes[0] = static_cast<std::uint8_t>(runs >> 8);
  row.bytes[1] = static_cast<std::uint8_t>(runs & 0xFF);
  counter += width;
  return std::span(row.bytes.data(), runs + 2);
}

void EncodeRow(std::span<const std::uint8_t> pixel_bytes, PixelCounter& counter,
               std::uint32_t width, CutOff cut_off, RowOut& row, dos::BinFile& out) {
  dos::BinWrite(out, PackRow(pixel_bytes, counter, width, cut_off, row));
  dos::IoCheck();
}

std::string MakeOutputName(std::string_view word, std::string_view extension) {
  const auto slash = word.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? "" : word.substr(0, slash + 1);
  // A 12-character name: the word cut to 12, then ended at its first "."
  // or blank, or after 8 characters.
  std::string name(word.substr(folder.size(), 12));
  std::size_t end = 0;
  while (end < name.size() && end < 8 && name[end] != '.' && name[end] != ' ') ++end;
  name.resize(end);
  return std::string(folder) + name + "." + std::string(extension);
}

bool SameFile(std::string_view input_name, std::string_view output_name) {
  return dos::SameExistingFile(input_name, output_name);
}

void RefuseOutputThatIsInput(const std::string& output_name) {
  using namespace dos;
  WriteLine("");
  ConWrite(Text(" ФАЙЛ ") + output_name + Text(" - ЭТО ЖЕ САМ ИСХОДНЫЙ ФАЙЛ! ПЕРЕИМЕНУЙ ЕГО."));
  IoCheck();
  ConNewLine();
  IoCheck();
  ToneOn(100);
  WaitMs(3000);
  ToneOff();
  ExitProgram(kOutputIsInputExitCode);
}

}  // namespace convert
