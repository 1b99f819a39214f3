// Turns a 60,672-byte picture asset into the C++ array the player is built with.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "player/frame_geometry.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: embed_asset ASSET OUTPUT.h\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  if (!in.is_open() || bytes.size() != player::kImageStoreSize) {
    std::fprintf(stderr, "embed_asset: %s is %zu bytes, not %zu\n", argv[1], bytes.size(),
                 player::kImageStoreSize);
    return 1;
  }
  std::ofstream out(argv[2]);
  out << "// Made by embed_asset from the player's picture asset; do not edit.\n"
         "#pragma once\n#include <array>\n#include <cstdint>\n"
         "namespace player {\ninline constexpr std::array<std::uint8_t, "
      << bytes.size() << "> kImageStore = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << (i % 24 == 0 ? "\n" : "") << static_cast<int>(bytes[i]) << ",";
  }
  out << "\n};\n}  // namespace player\n";
  return out ? 0 : 1;
}
