// The frame catalogue's fixed geometry: every frame's height, width, place,
// cut-off colour and the screen lines its non-empty rows cover. The byte
// offsets are not here: they follow from whichever picture asset is built in.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace player {

inline constexpr int kNoCutOff = 300;
inline constexpr int kSeeThrough = 14;  // Yellow: left out of the movable sprites
inline constexpr int kCaller = -1;      // the place is the caller's
inline constexpr std::size_t kImageStoreSize = 60672;

struct FrameGeometry {
  int frame;
  int height;
  int width;
  int x, y;  // left edge and bottom line, or kCaller
  int cut_off;
  int first_line, last_line;  // lines with runs; for caller-placed frames, all rows
};

// clang-format off
inline constexpr std::array<FrameGeometry, 64> kFrameGeometry = {{
    // frame height width  x        y        cut-off     lines with runs
    {1,      50,    60,    kCaller, kCaller, kNoCutOff,  0, 49},
    {2,      26,    23,    kCaller, kCaller, kSeeThrough, 0, 25},
    {3,      26,    23,    kCaller, kCaller, kSeeThrough, 0, 25},
    {4,      26,    23,    kCaller, kCaller, kSeeThrough, 0, 25},
    {5,      26,    23,    kCaller, kCaller, kSeeThrough, 0, 25},
    {6,      26,    23,    kCaller, kCaller, kSeeThrough, 0, 25},
    {7,      26,    23,    kCaller, kCaller, kSeeThrough, 0, 25},
    {8,      26,    23,    kCaller, kCaller, kSeeThrough, 0, 25},
    {9,      26,    23,    kCaller, kCaller, kSeeThrough, 0, 25},
    {10,     26,    23,    kCaller, kCaller, kSeeThrough, 0, 25},
    {11,     26,    23,    kCaller, kCaller, kSeeThrough, 0, 25},
    {12,     26,    23,    kCaller, kCaller, kSeeThrough, 0, 25},
    {13,     26,    23,    kCaller, kCaller, kSeeThrough, 0, 25},
    {18,     140,   113,   527,     479,     kNoCutOff,  389, 437},
    {19,     140,   113,   527,     479,     kNoCutOff,  386, 437},
    {20,     140,   113,   527,     479,     kNoCutOff,  391, 439},
    {21,     140,   113,   527,     479,     kNoCutOff,  388, 440},
    {23,     140,   113,   527,     479,     kNoCutOff,  340, 479},
    {24,     140,   113,   527,     479,     kNoCutOff,  386, 437},
    {25,     39,    19,    621,     423,     kNoCutOff,  385, 423},
    {26,     150,   113,   527,     149,     kNoCutOff,  0, 149},
    {27,     150,   113,   527,     149,     kNoCutOff,  0, 59},
    {28,     150,   113,   527,     149,     kNoCutOff,  0, 59},
    {29,     150,   73,    527,     149,     kNoCutOff,  45, 68},
    {30,     18,    48,    557,     87,      kNoCutOff,  70, 87},
    {31,     18,    48,    557,     87,      kNoCutOff,  70, 87},
    {32,     18,    48,    557,     87,      kNoCutOff,  70, 87},
    {33,     18,    48,    557,     87,      kNoCutOff,  70, 87},
    {34,     18,    48,    557,     87,      kNoCutOff,  70, 87},
    {35,     51,    87,    527,     149,     kNoCutOff,  109, 138},
    {36,     51,    87,    527,     149,     kNoCutOff,  109, 137},
    {37,     51,    87,    527,     149,     kNoCutOff,  109, 137},
    {38,     51,    87,    527,     149,     kNoCutOff,  109, 137},
    {39,     51,    87,    527,     149,     kNoCutOff,  109, 137},
    {40,     51,    87,    527,     149,     kNoCutOff,  109, 137},
    {41,     51,    87,    527,     149,     kNoCutOff,  109, 137},
    {42,     51,    87,    527,     149,     kNoCutOff,  99, 149},
    {43,     18,    48,    557,     87,      kNoCutOff,  70, 87},
    {44,     26,    23,    kCaller, kCaller, kSeeThrough, 0, 25},
    {45,     26,    23,    kCaller, kCaller, kSeeThrough, 0, 25},
    {46,     140,   113,   527,     479,     kNoCutOff,  340, 479},
    {47,     140,   113,   527,     479,     kNoCutOff,  340, 479},
    {48,     140,   39,    527,     479,     kNoCutOff,  381, 417},
    {49,     140,   39,    527,     479,     kNoCutOff,  381, 417},
    {50,     140,   39,    527,     479,     kNoCutOff,  381, 417},
    {51,     140,   39,    527,     479,     kNoCutOff,  381, 417},
    {52,     140,   39,    527,     479,     kNoCutOff,  381, 417},
    {53,     140,   39,    527,     479,     kNoCutOff,  381, 417},
    {54,     150,   113,   527,     149,     kNoCutOff,  0, 149},
    {55,     54,    113,   527,     149,     kNoCutOff,  96, 149},
    {56,     54,    113,   527,     149,     kNoCutOff,  96, 149},
    {58,     54,    113,   527,     149,     kNoCutOff,  96, 149},
    {59,     150,   113,   527,     149,     kNoCutOff,  0, 149},
    {60,     94,    89,    527,     149,     kNoCutOff,  56, 81},
    {61,     94,    89,    527,     149,     kNoCutOff,  56, 81},
    {62,     94,    89,    527,     149,     kNoCutOff,  56, 81},
    {63,     94,    89,    527,     149,     kNoCutOff,  56, 82},
    {64,     65,    91,    527,     149,     kNoCutOff,  85, 97},
    {70,     65,    91,    527,     149,     kNoCutOff,  85, 97},
    {71,     65,    91,    527,     149,     kNoCutOff,  85, 97},
    {72,     65,    91,    527,     149,     kNoCutOff,  85, 97},
    {73,     40,    113,   527,     39,      kNoCutOff,  0, 39},
    {74,     40,    113,   527,     39,      kNoCutOff,  0, 39},
    {75,     40,    113,   527,     39,      kNoCutOff,  0, 39},
}};
// clang-format on

// The order of the pictures in the asset; frame 58 has none (it draws the
// lowest rows of frame 54's).
// clang-format off
inline constexpr std::array<int, 63> kStoredOrder = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
    23,
    18, 19, 20, 21,
    24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
    46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56,
    59, 60, 61, 62, 63, 64,
    70, 71, 72, 73, 74, 75,
};
// clang-format on
inline constexpr int kFrameWithExtraRows = 25;  // two more stored rows follow it
inline constexpr int kExtraRows = 2;
inline constexpr int kExtraRowWidth = 19;
inline constexpr int kSharedFrame = 58;  // draws frame 54's lowest rows
inline constexpr int kSharingFrame = 54;

constexpr std::optional<FrameGeometry> GeometryOf(int frame) {
  for (const FrameGeometry& geometry : kFrameGeometry) {
    if (geometry.frame == frame) return geometry;
  }
  return std::nullopt;
}

}  // namespace player
