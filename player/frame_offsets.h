// The catalogue's picture offsets, found by walking the rows of an asset in
// the order its pictures are stored, with the catalogue's heights.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "formats/row_rle.h"
#include "player/frame_geometry.h"

namespace player {

inline constexpr int kLastFrame = 75;
// Offset of each frame's first row header, by frame number (0 where a frame has none).
using FrameOffsets = std::array<std::uint16_t, kLastFrame + 1>;

// Nothing when the rows run past the block.
constexpr std::optional<FrameOffsets> ComputeOffsets(std::span<const std::uint8_t> asset) {
  FrameOffsets offsets{};
  std::size_t at = 1;  // byte 0 belongs to no picture
  const auto skip_rows = [&](int rows) {
    for (int row = 0; row < rows; ++row) {
      if (at + 2 > asset.size()) return false;
      formats::rle::SkipRow([&] { return asset[at++]; },
                            [&](int runs) { at += std::size_t(runs); });
      if (at > asset.size()) return false;
    }
    return true;
  };
  for (int frame : kStoredOrder) {
    offsets[frame] = static_cast<std::uint16_t>(at);
    if (!skip_rows(GeometryOf(frame)->height)) return std::nullopt;
    if (frame == kFrameWithExtraRows && !skip_rows(kExtraRows)) return std::nullopt;
  }
  offsets[kSharedFrame] = offsets[kSharingFrame];
  return offsets;
}

}  // namespace player
