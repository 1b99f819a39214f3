// The screen in character cells, for a terminal that shows no pictures:
// each cell two pixels of a coarser screen, one above the other, drawn as
// a half block in two colours. Only the cells a screen changed are worked
// out again, and only cells that look different are sent, each with the
// fewest bytes the terminal's colours as they stand allow.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/host.h"

namespace host::terminal_screen {

// The colours a terminal takes: 24-bit, the 256 of xterm, or the 16 ANSI
// colours (8 as backgrounds).
enum class CellColours { kTrue, k256, k16 };

// As the terminal's environment says: COLORTERM=truecolor or 24bit, a TERM
// of the Linux console or GNU screen's own, or else the 256 colours nearly
// every terminal has.
CellColours CellColoursOfTerminal();

// A cell as the terminal shows it: the colours of its upper and lower
// halves, packed RGB for 24 bits, else the terminal's colour number (an
// ANSI number, 8 and up bright, for 16 colours).
struct Cell {
  int upper = -1, lower = -1;
  bool operator==(const Cell&) const = default;
};

// The cells of the screen on a grid of `columns` x `rows`.
class CellGrid {
 public:
  CellGrid(int columns, int rows, CellColours colours, const Palette& palette);

  // Works out again the cells over `changed` of `shown`.
  void Update(const ScreenPixels& shown, const Area& changed);
  const Cell& At(int column, int row) const {
    return cells_[static_cast<std::size_t>(row) * columns_ + column];
  }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  CellColours colours() const { return colours_; }

 private:
  // The colour a terminal shows for the pixels counted in `counts` (how
  // many of each of the 16).
  int ColourOf(const int (&counts)[16]);

  int columns_, rows_;
  CellColours colours_;
  // Each screen colour in linear light, and as the terminal shows it alone.
  float linear_[16][3];
  int alone_[16];
  // The commonest of the 16 is a half's colour: the driver's colours are
  // the terminal's own 16.
  bool commonest_;
  std::vector<Cell> cells_;
  // Mixed colours as the terminal shows them, by their packed RGB.
  std::unordered_map<std::uint32_t, int> mixed_;
  // Where each column and each half row begins on the screen (one more
  // than there are, for the last one's end).
  std::vector<int> lefts_, tops_;
};

// What a terminal of cells shows, kept as it was last sent, and the
// fewest bytes that make it show a grid.
class CellWriter {
 public:
  // `utf8`: blocks in UTF-8, else in code page 866.
  CellWriter(CellColours colours, bool utf8) : colours_(colours), utf8_(utf8) {}

  // The terminal was cleared in `background` (as `Background` sets it):
  // everything is to be drawn again, the cursor is nowhere known.
  void Cleared(int columns, int rows);
  // The bytes that show `grid` at `row`, `column` of the terminal, for
  // the cells that differ from what it shows.
  std::string Write(const CellGrid& grid, int row, int column);
  // The colours a clear leaves: the screen's black.
  std::string Background() const;

 private:
  std::string Parameters(int colour, bool foreground) const;

  CellColours colours_;
  bool utf8_;
  std::vector<Cell> shown_;
  int columns_ = 0;
  int foreground_ = -1, background_ = -1;  // as last set (-1: the terminal's own)
};

}  // namespace host::terminal_screen
