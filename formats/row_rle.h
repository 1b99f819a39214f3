// The row-RLE picture encoding: rows of a big-endian 16-bit run count and run
// bytes, bottom row first. A run byte's low nibble is the colour, its high
// nibble the pixels after the first (1 to 16 pixels per byte).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace formats::rle {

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

// Reading rows. Every reader of pictures walks them through these two, with
// its own byte source: `next_byte()` gives the picture's next byte, however
// the reader holds the file and whatever it makes of bytes past its end.

// One row: its header, then each run byte handed to `on_run(colour, pixels)`
// in order. Gives the row's number of runs.
template <typename NextByte, typename OnRun>
constexpr int ReadRow(NextByte&& next_byte, OnRun&& on_run) {
  const int high = next_byte();
  const int runs = high << 8 | next_byte();
  for (int run = 0; run < runs; ++run) {
    const std::uint8_t byte = next_byte();
    on_run(RunColour(byte), RunPixels(byte));
  }
  return runs;
}

// One row passed over: its header read, its run bytes handed to `skip(n)`
// to pass by. Gives the row's number of runs.
template <typename NextByte, typename Skip>
constexpr int SkipRow(NextByte&& next_byte, Skip&& skip) {
  const int high = next_byte();
  const int runs = high << 8 | next_byte();
  skip(runs);
  return runs;
}

// Appends one row of console colours as maximal runs cut at 16 pixels.
void AppendRow(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> colours);

}  // namespace formats::rle
