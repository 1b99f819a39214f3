// What a terminal shows of the pictures a program sends it: the kitty
// graphics protocol's image (sent whole, then frames written into it) and
// sixel pictures, decoded here as a terminal decodes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row
  int row = -1, column = -1;          // the cell where it was placed (1-based), if it was
  int x_offset = 0, y_offset = 0;     // kitty: pixels into that cell
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Image 1 of the kitty protocol after `bytes`: each picture sent with a=T
// (RGB, zlib-compressed, in chunks) and each frame rectangle written into
// it with a=f applied in order; nothing if none was sent or one could not
// be decoded.
std::optional<Picture> KittyShows(std::string_view bytes);

// Every sixel picture in `bytes`, in order, each where it was placed.
std::vector<Picture> SixelPictures(std::string_view bytes);

// What a terminal of `rows` x `columns` cells shows after `bytes` (UTF-8),
// each cell as the colours of its upper and lower halves: a space shows
// its background in both, a full block its foreground, the upper and
// lower half blocks one of each. Colours as the bytes set them: an
// xterm number (38;5), packed RGB (38;2), or an ANSI number (8 and up
// bright); -1 the terminal's own.
struct HalfCells {
  int upper = -1, lower = -1;
  bool operator==(const HalfCells&) const = default;
};
std::vector<HalfCells> CellsShown(std::string_view bytes, int rows, int columns);

// The same, for bytes as they come: each piece taken as it is read (a
// sequence cut between two pieces waits for the rest).
class CellTerminal {
 public:
  CellTerminal(int rows, int columns)
      : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows) * columns) {}
  void Take(std::string_view bytes);
  const std::vector<HalfCells>& cells() const { return cells_; }

 private:
  void Put(int upper, int lower);
  int rows_, columns_;
  std::vector<HalfCells> cells_;
  int row_ = 0, column_ = 0, foreground_ = -1, background_ = -1;
  std::string waiting_;
};

}  // namespace kit
