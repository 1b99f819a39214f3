// The frames module: a frame number drawn from the catalogue.
#pragma once

#include <array>
#include <cstdint>

#include "player/frame_geometry.h"
#include "player/image_store.h"

namespace player {

struct CatalogueEntry {
  int frame = 0;  // 0: no entry
  std::uint16_t offset = 0;
  int height = 0;
  int x = kCaller, y = kCaller;
  int cut_off = kNoCutOff;
  bool black_line_first = false;  // frame 60 erases six pixels of line 82 first
};

// The catalogue: the fixed geometry with the offsets of the built-in asset.
constexpr std::array<CatalogueEntry, kLastFrame + 1> MakeFrameCatalogue() {
  std::array<CatalogueEntry, kLastFrame + 1> catalogue{};
  for (const FrameGeometry& geometry : kFrameGeometry) {
    catalogue[geometry.frame] = {
        geometry.frame,   kFrameOffsets[geometry.frame], geometry.height, geometry.x, geometry.y,
        geometry.cut_off, geometry.frame == 60};
  }
  return catalogue;
}
inline constexpr auto kFrameCatalogue = MakeFrameCatalogue();
static_assert(kFrameCatalogue[58].offset == kFrameCatalogue[54].offset);

// Draws `frame` at its fixed place or, for movable frames, at (x, y); a
// number without an entry draws nothing.
void ShowFrame(int frame, int x, int y);

}  // namespace player
