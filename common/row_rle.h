// The row-RLE picture encoding: rows of a big-endian 16-bit run count and run
// bytes, bottom row first. A run byte's low nibble is the colour, its high
// nibble the pixels after the first (1 to 16 pixels per byte).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace rle {

enum Colour : std::uint8_t {
  Black,
  Blue,
  Green,
  Cyan,
  Red,
  Magenta,
  Brown,
  LightGray,
  DarkGray,
  LightBlue,
  LightGreen,
  LightCyan,
  LightRed,
  LightMagenta,
  Yellow,
  White,
};

inline constexpr int kMaxRunPixels = 16;

constexpr int RunColour(std::uint8_t run) {
  return run & 0x0F;
}
constexpr int RunPixels(std::uint8_t run) {
  return (run >> 4) + 1;
}
constexpr std::uint8_t MakeRun(int colour, int pixels) {
  return static_cast<std::uint8_t>(((pixels - 1) << 4) | (colour & 0x0F));
}

// Appends one row of console colours as maximal runs cut at 16 pixels.
void AppendRow(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> colours);

}  // namespace rle
