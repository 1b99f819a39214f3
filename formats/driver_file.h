// The display driver file EGAVGA.BGI of this port.
//
// Layout (64 bytes):
//   0  8 bytes  signature "VGA16DRV"
//   8  1 byte   format version, 1
//   9  1 byte   number of colours, 16
//  10  2 bytes  screen width, little-endian (640)
//  12  2 bytes  screen height, little-endian (480)
//  14 48 bytes  the palette: red, green, blue for colours 0 to 15
//  62  2 bytes  0, 0
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "formats/palette.h"

namespace formats::driver {

inline constexpr char kDriverFileName[] = "EGAVGA.BGI";
inline constexpr std::size_t kDriverFileSize = 64;

std::vector<std::uint8_t> MakeDriverFile(const palette::Palette& palette);
// The palette a driver file carries, if the bytes are a driver file of ours.
std::optional<palette::Palette> ParseDriverFile(std::span<const std::uint8_t> bytes);

}  // namespace formats::driver
