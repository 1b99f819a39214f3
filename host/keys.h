// Keys as DOS delivers them: a character, or 0 and then the scan code of an
// extended key. The names of the few that the programs and back ends use.
#pragma once

#include <cstdint>

namespace keys {

// Scan codes of the extended keys, as the second character after a 0.
namespace scan {
inline constexpr std::uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65,
                              kF8 = 66, kF9 = 67, kF10 = 68, kF11 = 133, kF12 = 134;
inline constexpr std::uint8_t kHome = 'G', kUp = 'H', kPageUp = 'I', kLeft = 'K', kRight = 'M',
                              kEnd = 'O', kDown = 'P', kPageDown = 'Q', kInsert = 'R',
                              kDelete = 'S';
}  // namespace scan

inline constexpr std::uint8_t kEnter = 13, kBackspace = 8, kTab = 9, kEscape = 27;

}  // namespace keys
