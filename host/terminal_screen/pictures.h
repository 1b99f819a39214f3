// The screen as pictures a terminal shows: sixels, and the kitty graphics
// protocol. Both take a region of the screen as the terminal shows it: at
// a whole scale, colour for colour; or smaller than the screen, each pixel
// the mean in light of the screen's pixels it covers (in sixels, the
// nearest of the screen's 16 colours to it).
#pragma once

#include <string>
#include <string_view>

#include "host/host.h"

namespace host::terminal_screen {

// A rectangle of terminal pixels of the screen shown at a size.
struct PixelRegion {
  int x = 0, y = 0, width = 0, height = 0;
};

// The whole screen's size in terminal pixels: 640 x 480 times a whole
// scale, or less.
struct PictureSize {
  int width = kScreenWidth, height = kScreenHeight;
  static PictureSize Scaled(int scale) { return {kScreenWidth * scale, kScreenHeight * scale}; }
};

// The terminal pixels of `size` whose colours a change of `changed` of the
// screen touches.
PixelRegion RegionOf(const Area& changed, const PictureSize& size);

// A sixel picture of `region` of `screen` shown at `size`: its 16 colours
// defined in it, every pixel painted, runs of a colour repeated.
std::string SixelPicture(const ScreenPixels& screen, const Palette& palette,
                         const PictureSize& size, const PixelRegion& region);

// The kitty graphics commands that send `region` of `screen` at `size` as
// compressed RGB pixels: `keys` are the command's own (what to do with it);
// the data is split into the protocol's chunks, each after the first
// with `chunk_keys` (kitty itself takes a frame's chunks as frame data only
// when they say so).
std::string KittyPicture(const ScreenPixels& screen, const Palette& palette,
                         const PictureSize& size, const PixelRegion& region, std::string_view keys,
                         std::string_view chunk_keys = "");

}  // namespace host::terminal_screen
