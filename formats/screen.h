// The one graphics screen of the programs: 640 x 480 pixels, each a colour
// number 0..15, lines numbered from the top.
#pragma once

namespace formats::screen {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;

}  // namespace formats::screen
