// DrawSprite's rows-to-lines walk, over any byte source and any pen, so that
// tests can feed it small pictures and count what it asks of the pen.
#pragma once

#include <cstdint>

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
  std::uint16_t at = offset;
  for (int line = y; line >= top; --line) {
    const int runs = byte_at(at) * 256 + byte_at(static_cast<std::uint16_t>(at + 1));
    at = static_cast<std::uint16_t>(at + 2);
    int column = x;
    for (int run = 0; run < runs; ++run) {
      pen.MoveTo(column, line);
      const std::uint8_t byte = byte_at(at);
      const int colour = byte % 16;
      if (colour != pen_colour) {  // also for the cut-off colour
        pen.SetColour(colour);
        pen_colour = colour;
      }
      column += byte / 16;
      if (colour != cut_off) pen.LineTo(column, line);
      ++column;
      at = static_cast<std::uint16_t>(at + 1);
    }
  }
}

}  // namespace player
