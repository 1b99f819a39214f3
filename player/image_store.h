// The player's pictures, built into the program: one read-only block.
#pragma once

#include <cstdint>

#include "player/frame_offsets.h"
#include "player/image_store_data.h"

namespace player {

static_assert(kImageStore.size() == kImageStoreSize);
static_assert(kImageStore[0] == 255, "the asset's first byte is 255");

// The catalogue's offsets for the asset built in; a build with an asset
// whose rows do not fit the catalogue's heights stops here.
static_assert(ComputeOffsets(kImageStore).has_value(),
              "the asset's rows do not fit the frame catalogue's heights");
inline constexpr FrameOffsets kFrameOffsets = *ComputeOffsets(kImageStore);

// One byte of the block: a plain indexed read on the drawing path.
inline std::uint8_t ImageByte(std::uint16_t offset) {
  return kImageStore[offset];
}

}  // namespace player
