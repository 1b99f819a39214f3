// The screen as pictures a terminal shows: sixels, and the kitty graphics
// protocol. Both take a region of the screen as the terminal shows it, at
// a whole scale, and give it colour for colour.
#pragma once

#include <string>
#include <string_view>

#include "host/host.h"

namespace host::terminal_screen {

// A rectangle of terminal pixels of the screen shown at a scale.
struct PixelRegion {
  int x = 0, y = 0, width = 0, height = 0;
};

// A sixel picture of `region` of `screen` shown at `scale`: its 16 colours
// defined in it, every pixel painted, runs of a colour repeated.
std::string SixelPicture(const ScreenPixels& screen, const Palette& palette, int scale,
                         const PixelRegion& region);

// The kitty graphics commands that send `region` of `screen` at `scale` as
// compressed RGB pixels: `keys` are the command's own (what to do with it);
// the data is split into the protocol's chunks, each after the first
// with `chunk_keys` (kitty itself takes a frame's chunks as frame data only
// when they say so).
std::string KittyPicture(const ScreenPixels& screen, const Palette& palette, int scale,
                         const PixelRegion& region, std::string_view keys,
                         std::string_view chunk_keys = "");

}  // namespace host::terminal_screen
