// The cartoon's pictures, drawn from named shapes: the runaway bun, the
// people and animals it meets, the forest path and the fox's clearing.
#pragma once

#include <cstdint>
#include <vector>

namespace tools::art {

// One picture, top row first, a console colour per pixel; rows that the
// frame leaves alone are marked unused (they are stored empty).
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<bool> row_used;
  std::uint8_t at(int x, int y) const { return pixels[y * width + x]; }
};

// The picture of a catalogue frame, of that frame's height and width.
Picture DrawFrame(int frame);
// The two rows stored after frame 25's picture (19 pixels each).
Picture DrawExtraRows();

}  // namespace tools::art
