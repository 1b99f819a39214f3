// The kinds of row-RLE picture: one encoding, told apart by the file's
// extension, which says the size the converters write it at. The tools
// name their outputs by it; the desktop's MIME type and viewer entry and
// the page's list of pictures are written from it when the build runs.
#pragma once

#include <array>
#include <string_view>

namespace formats::picture_kinds {

struct Kind {
  std::string_view extension;  // as the programs write it, without the dot
  int width, height;           // 0 x 0: any size
};

// clang-format off
inline constexpr std::array<Kind, 3> kKinds = {{
    // extension  width  height
    {"BMN",       0,     0},    // PERELIVA's: any size
    {"BMX",       256,   400},  // RASTRON1's
    {"BMF",       384,   120},  // RASTRON3's
}};
// clang-format on

// The kind named by `extension` (upper case), as a table row; the table has it.
constexpr const Kind& Named(std::string_view extension) {
  for (const Kind& kind : kKinds) {
    if (kind.extension == extension) return kind;
  }
  return kKinds[0];
}

// The kind a picture of `width` x `height` is written as: the one of that
// fixed size, else the one of any size.
constexpr const Kind& OfSize(int width, int height) {
  for (const Kind& kind : kKinds) {
    if (kind.width == width && kind.height == height) return kind;
  }
  return Named("BMN");
}

}  // namespace formats::picture_kinds
