// The choice of the way the screen is shown, and its place.
#include "host/terminal_screen/layout.h"

#include <algorithm>
#include <cmath>

#include "host/host.h"

namespace host::terminal_screen {
namespace {

// The largest whole scale at which a picture of the screen fits
// `width` x `height` pixels, at most kMostScale; 0 when none does.
int WholeScale(int width, int height) {
  return std::clamp(std::min(width / kScreenWidth, height / kScreenHeight), 0, kMostScale);
}

// The picture's size in `width` x `height` pixels: the screen at the
// largest whole scale, or where none fits the largest 4:3 that does.
void SizePicture(Layout& layout, int width, int height) {
  layout.scale = WholeScale(width, height);
  if (layout.scale >= 1) {
    layout.width = kScreenWidth * layout.scale;
    layout.height = kScreenHeight * layout.scale;
  } else {
    layout.width = std::min(width, height * kScreenWidth / kScreenHeight);
    layout.height = layout.width * kScreenHeight / kScreenWidth;
  }
}

Layout Cells(const TerminalSize& size, int cell_width, int cell_height) {
  // A cell's width over its height: a terminal's cells are about twice as
  // tall as wide where it does not say.
  const double aspect =
      cell_width > 0 && cell_height > 0 ? static_cast<double>(cell_width) / cell_height : 0.5;
  const double screen_aspect = static_cast<double>(kScreenWidth) / kScreenHeight;
  Layout layout;
  layout.kind = Kind::kCells;
  layout.rows = size.rows;
  layout.columns = static_cast<int>(std::lround(screen_aspect * layout.rows / aspect));
  if (layout.columns > size.columns) {
    layout.columns = size.columns;
    layout.rows =
        std::max(1, static_cast<int>(std::lround(layout.columns * aspect / screen_aspect)));
  }
  // Each cell shows two pixels, one above the other: a grid finer than
  // half the screen's pixels shows nothing more.
  layout.columns = std::clamp(layout.columns, 1, kScreenWidth);
  layout.rows = std::min(layout.rows, kScreenHeight / 2);
  layout.column = (size.columns - layout.columns) / 2;
  layout.row = (size.rows - layout.rows) / 2;
  return layout;
}

}  // namespace

std::optional<Layout> ChooseLayout(const Answers& answers, const TerminalSize& size) {
  if (size.rows < 1 || size.columns < 1) return std::nullopt;
  // The text area in pixels: as the terminal's driver says, else as the
  // terminal itself says, else from its cells.
  // Each at most kMostPixels: the sizes themselves are kept within what a
  // screen can be (ReadAnswers), so no product here grows past an int.
  int width = size.width, height = size.height;
  if (width <= 0 || height <= 0) {
    width = answers.width;
    height = answers.height;
  }
  if ((width <= 0 || height <= 0) && answers.cell_width > 0 && answers.cell_height > 0) {
    width = answers.cell_width * std::min(size.columns, kMostPixels);
    height = answers.cell_height * std::min(size.rows, kMostPixels);
  }
  width = std::min(width, kMostPixels);
  height = std::min(height, kMostPixels);
  const int cell_width = width > 0 ? width / size.columns : 0;
  const int cell_height = height > 0 ? height / size.rows : 0;
  if (cell_width > 0 && cell_height > 0 && (answers.kitty || answers.sixel)) {
    Layout layout;
    layout.cell_width = cell_width;
    layout.cell_height = cell_height;
    if (answers.kitty) {
      // A kitty picture is placed without moving the cursor: it may use
      // the whole area, and is centred to the pixel.
      layout.kind = Kind::kKitty;
      SizePicture(layout, width, height);
      const int left = (width - layout.width) / 2;
      const int top = (height - layout.height) / 2;
      layout.column = left / cell_width;
      layout.x_offset = left % cell_width;
      layout.row = top / cell_height;
      layout.y_offset = top % cell_height;
    } else {
      // A sixel picture starts at a cell's corner and leaves the cursor on
      // the row below it: the last row stays free, so nothing scrolls.
      layout.kind = Kind::kSixel;
      int room_width = width, room_height = height - cell_height;
      if (answers.sixel_width > 0 && answers.sixel_height > 0) {
        room_width = std::min(room_width, answers.sixel_width);
        room_height = std::min(room_height, answers.sixel_height);
      }
      SizePicture(layout, room_width, room_height);
      layout.column = (width - layout.width) / 2 / cell_width;
      layout.row = (height - cell_height - layout.height) / 2 / cell_height;
    }
    if (layout.width >= kLeastFittedWidth) return layout;
  }
  return Cells(size, cell_width, cell_height);
}

}  // namespace host::terminal_screen
