// The screen in character cells, for a terminal that shows no pictures:
// each cell an upper half block, its foreground the upper pixel and its
// background the lower, the colours chosen by libchafa (loaded at run time)
// from the area each half covers.
#pragma once

#include <memory>
#include <string>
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

struct Cell {
  char32_t symbol = U' ';
  int foreground = -1, background = -1;  // packed RGB, or an index
  bool operator==(const Cell&) const = default;
};

class CellPicture {
 public:
  CellPicture();
  ~CellPicture();
  CellPicture(const CellPicture&) = delete;
  CellPicture& operator=(const CellPicture&) = delete;

  // Loads libchafa and sets the picture's size; false where it cannot be
  // loaded.
  bool Open(int columns, int rows, CellColours colours);
  // Chooses every cell for the 640 x 480 `rgb` pixels (3 bytes each).
  void Draw(const std::vector<std::uint8_t>& rgb);
  Cell At(int column, int row) const;

 private:
  struct Chafa;
  std::unique_ptr<Chafa> chafa_;
  int columns_ = 0, rows_ = 0;
  CellColours colours_ = CellColours::k256;
};

// A cell for a terminal of the 16 ANSI colours, which are the screen's own
// (as the terminal's theme shows them): each half the commonest colour of
// the area it covers, so that an area of one colour is solid; a full block
// where both halves have one colour, a lower half block where only the
// lower is bright (a background is one of the 8 dark colours).
Cell SixteenColourCell(const ScreenPixels& shown, int column, int row, int columns, int rows);

// The select graphic rendition parameters of a cell's colours: "38;2;r;g;b"
// and "48;..." for 24 bits, "38;5;n" for 256, "3n"/"9n" and "4n" for 16.
std::string CellColourParameters(const Cell& cell, CellColours colours);

}  // namespace host::terminal_screen
