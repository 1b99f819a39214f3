// Drawing a row-RLE picture file through the viewer's 30720-byte buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace viewer {

inline constexpr std::size_t kViewBufferSize = 30720;

// Reads exactly as many of the file's next bytes as the span holds.
using ReadBytes = std::function<void(std::span<std::uint8_t>)>;

// Draws the screen's 480 rows from the bottom line up, taking the bytes of a
// file of `file_size` bytes in chunks of at most 30720; bytes past its end
// read as 0. The graphics services must be started.
void DrawImage(std::uint64_t file_size, const ReadBytes& read);

}  // namespace viewer
