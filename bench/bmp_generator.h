// 16-colour BMP test pictures for the converter benchmarks: a realistic one
// (flat areas, outlines, some dithered shading) and one of random pixels.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace bench {

enum class Content { kRealistic, kRandom };

// Palette index of a pixel of the realistic picture (row 0 is the bottom).
inline int RealisticIndex(int x, int row, int height) {
  const int y = height - 1 - row;
  // Shapes: circles and boxes in flat colours with black outlines.
  const int cell = 1000;
  const int cx = x % cell - cell / 2, cy = y % cell - cell / 2;
  const int kind = (x / cell + 3 * (y / cell)) % 4;
  if (kind == 0) {
    const int r2 = cx * cx + cy * cy;
    if (r2 < 350 * 350) return r2 > 347 * 347 ? 0 : 9 + (x / cell) % 6;
  } else if (kind == 1) {
    if (std::abs(cx) < 300 && std::abs(cy) < 200) {
      return std::abs(cx) > 296 || std::abs(cy) > 196 ? 0 : 1 + (y / cell) % 6;
    }
  }
  // Sky above, ground below, with a dithered band of shading between them.
  if (y < height / 2 - 400) return 12;
  if (y < height / 2 + 400) {
    const int level = (y - (height / 2 - 400)) * 16 / 800;
    constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return level > kBayer[y % 4][x % 4] ? 2 : 12;
  }
  return 2;
}

// Writes a width x height 16-colour BMP with rows padded to 4 bytes.
inline void WriteBmp(const std::filesystem::path& path, int width, int height, Content content) {
  const std::uint32_t row_bytes = (width + 1) / 2, padded = (row_bytes + 3) / 4 * 4;
  const std::uint32_t size = 118 + padded * height;
  std::vector<std::uint8_t> header(118, 0);
  const auto put32 = [&](int at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  header[0] = 'B';
  header[1] = 'M';
  put32(2, size);
  put32(10, 118);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  header[26] = 1;
  header[28] = 4;
  put32(34, padded * height);
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(header.data(), 1, header.size(), out);
  std::vector<std::uint8_t> row(padded, 0);
  std::uint64_t random = 0x9E3779B97F4A7C15ull;
  for (int y = 0; y < height; ++y) {
    for (std::uint32_t i = 0; i < row_bytes; ++i) {
      if (content == Content::kRandom) {
        random ^= random << 13;
        random ^= random >> 7;
        random ^= random << 17;
        row[i] = static_cast<std::uint8_t>(random);
      } else {
        const int x = static_cast<int>(2 * i);
        row[i] = static_cast<std::uint8_t>(RealisticIndex(x, y, height) << 4 |
                                           RealisticIndex(x + 1, y, height));
      }
    }
    std::fwrite(row.data(), 1, row.size(), out);
  }
  std::fclose(out);
}

}  // namespace bench
