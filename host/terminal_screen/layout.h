// Where and how the 640 x 480 screen goes on a terminal: pictures at a
// whole scale where the terminal shows them, or smaller than the screen
// where it is too small for the screen itself; else character cells
// fitted to its size.
#pragma once

#include <optional>

#include "host/terminal_screen/answers.h"

namespace host::terminal_screen {

enum class Kind { kKitty, kSixel, kCells };

// The largest scale a picture is drawn at: 5120 x 3840 pixels, as large
// as the largest displays show it (and its cost grows with its square).
inline constexpr int kMostScale = 8;
// The narrowest picture smaller than the screen that is shown rather than
// cells: a terminal's cells are hardly fewer.
inline constexpr int kLeastFittedWidth = 160;

// The terminal's size in cells, and in pixels where its driver tells them
// (0 otherwise).
struct TerminalSize {
  int rows = 0, columns = 0;
  int width = 0, height = 0;
};

struct Layout {
  Kind kind = Kind::kCells;
  // Pictures: terminal pixels per screen pixel (0: fewer, the picture
  // smaller than the screen), the picture's size in terminal pixels, the
  // size of a cell, and the picture's top-left corner: a cell, and (kitty)
  // pixels into it.
  int scale = 0;
  int width = 0, height = 0;
  int cell_width = 0, cell_height = 0;
  int column = 0, row = 0;
  int x_offset = 0, y_offset = 0;
  // Cells: the picture's size in cells; each cell shows two pixels, one
  // above the other.
  int columns = 0, rows = 0;
};

// How the screen is shown on a terminal of `size` that gave `answers`;
// nothing where it cannot be (a terminal of no size).
std::optional<Layout> ChooseLayout(const Answers& answers, const TerminalSize& size);

}  // namespace host::terminal_screen
