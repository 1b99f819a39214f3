// DrawSprite's rows-to-lines walk, over any byte source and any pen, so that
// tests can feed it small pictures and count what it asks of the pen.
#pragma once

#include <cstdint>

#include "formats/row_rle.h"

namespace player {

// `byte_at(offset)` reads the picture; `pen` has SetColour, MoveTo, LineTo.
template <typename ByteAt, typename Pen>
void DrawRows(ByteAt byte_at, Pen& pen, std::uint16_t offset, int height, int x, int y,
              int cut_off) {
  int top = y - (height - 1);
  if (top < 0) top = 0;  // rows above the screen are not even read
  pen.SetColour(0);
  int pen_colour = 0;
  if (y < top) return;
  // The block is addressed by 16-bit offsets, which wrap.
  std::uint16_t at = offset;
  const auto next_byte = [&] { return byte_at(at++); };
  for (int line = y; line >= top; --line) {
    int column = x;
    formats::rle::ReadRow(next_byte, [&](int colour, int pixels) {
      pen.MoveTo(column, line);
      if (colour != pen_colour) {  // also for the cut-off colour
        pen.SetColour(colour);
        pen_colour = colour;
      }
      column += pixels - 1;
      if (colour != cut_off) pen.LineTo(column, line);
      ++column;
    });
  }
}

}  // namespace player
