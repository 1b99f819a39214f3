// 16-colour test pictures for the converter benchmarks, one kind of content
// each: from flat areas with long runs to random pixels.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace bench {

enum class Content {
  kFlatWithOutlines,  // flat shapes with black outlines on sky and ground
  kDitheredStripes,   // two colours alternating pixel by pixel
  kDitheredSquares,   // a 2 x 2 chequer of two colours
  kCartoon,           // many short runs: strokes, hatching and small shapes
  kPhotoNoise,        // a smooth scene with grain, reduced to the 16 colours
  kRandom,            // every pixel drawn at random
};

struct ContentKind {
  Content content;
  const char* name;
};
inline constexpr ContentKind kContentKinds[] = {
    {Content::kFlatWithOutlines, "flat areas, outlines"},
    {Content::kDitheredStripes, "dithered 1 x 1"},
    {Content::kDitheredSquares, "dithered 2 x 2"},
    {Content::kCartoon, "cartoon, short runs"},
    {Content::kPhotoNoise, "photo noise"},
    {Content::kRandom, "random pixels"},
};

// A small, fast, repeatable source of random bits.
struct XorShift {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

// Draws rows of palette indices (row 0 is the top of the picture).
class PixelSource {
 public:
  PixelSource(Content content, int width, int height)
      : content_(content), width_(width), height_(height) {}

  void Row(int y, std::vector<std::uint8_t>& indices) {
    indices.resize(static_cast<std::size_t>(width_));
    for (int x = 0; x < width_; ++x) indices[x] = static_cast<std::uint8_t>(Index(x, y));
  }

 private:
  int Index(int x, int y) {
    switch (content_) {
      case Content::kFlatWithOutlines:
        return Flat(x, y);
      case Content::kDitheredStripes:
        return (x + y) % 2 == 0 ? 1 : 14;
      case Content::kDitheredSquares:
        return (x / 2 + y / 2) % 2 == 0 ? 4 : 11;
      case Content::kCartoon:
        return Cartoon(x, y);
      case Content::kPhotoNoise:
        return Photo(x, y);
      case Content::kRandom:
        return static_cast<int>(random_.Next() >> 60);
    }
    return 0;
  }

  // Circles and boxes in flat colours with black outlines, on a sky and a
  // ground.
  int Flat(int x, int y) const {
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
    return y < height_ / 2 ? 12 : 2;
  }

  // Strokes 1 to 12 pixels wide that change every few rows, crossed by
  // diagonal hatching and dotted with small spots.
  int Cartoon(int x, int y) {
    if (x == 0) {
      if (y % 6 == 0) stroke_seed_ = random_.Next();
      stroke_state_ = stroke_seed_;
      stroke_left_ = 0;
    }
    if (stroke_left_ == 0) {
      stroke_state_ = stroke_state_ * 6364136223846793005ull + 1442695040888963407ull;
      stroke_left_ = 1 + static_cast<int>(stroke_state_ >> 60) % 12;
      stroke_colour_ = static_cast<int>(stroke_state_ >> 32) % 7 + 8;
    }
    --stroke_left_;
    if ((x + y) % 23 == 0 || (x - y + 8000) % 37 == 0) return 0;
    if ((x / 5 + y / 7) % 29 == 0) return 3;
    return stroke_colour_;
  }

  // Soft colour fields with grain, each pixel given the nearest of the
  // standard 16 colours.
  int Photo(int x, int y) {
    const auto grain = [&] { return static_cast<int>(random_.Next() >> 58) - 32; };
    const int red =
        128 + static_cast<int>(90 * std::sin(x / 700.0) * std::cos(y / 900.0)) + grain();
    const int green = 128 + static_cast<int>(90 * std::sin((x + y) / 1100.0)) + grain();
    const int blue = 128 + static_cast<int>(90 * std::cos(x / 500.0 - y / 800.0)) + grain();
    static constexpr std::array<std::array<int, 3>, 16> kPalette = {{
        {0, 0, 0},
        {128, 0, 0},
        {0, 128, 0},
        {128, 128, 0},
        {0, 0, 128},
        {128, 0, 128},
        {0, 128, 128},
        {128, 128, 128},
        {192, 192, 192},
        {255, 0, 0},
        {0, 255, 0},
        {255, 255, 0},
        {0, 0, 255},
        {255, 0, 255},
        {0, 255, 255},
        {255, 255, 255},
    }};
    int best = 0, best_distance = 1 << 30;
    for (int index = 0; index < 16; ++index) {
      const int dr = red - kPalette[index][0], dg = green - kPalette[index][1],
                db = blue - kPalette[index][2];
      const int distance = dr * dr + dg * dg + db * db;
      if (distance < best_distance) best = index, best_distance = distance;
    }
    return best;
  }

  Content content_;
  int width_, height_;
  XorShift random_;
  std::uint64_t stroke_seed_ = 0, stroke_state_ = 0;
  int stroke_left_ = 0, stroke_colour_ = 0;
};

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
  PixelSource source(content, width, height);
  std::vector<std::uint8_t> indices, row(padded, 0);
  for (int stored = 0; stored < height; ++stored) {
    source.Row(height - 1 - stored, indices);  // BMP rows run from the bottom up
    for (std::uint32_t i = 0; i < row_bytes; ++i) {
      const std::uint8_t right = 2 * i + 1 < indices.size() ? indices[2 * i + 1] : 0;
      row[i] = static_cast<std::uint8_t>(indices[2 * i] << 4 | right);
    }
    std::fwrite(row.data(), 1, row.size(), out);
  }
  std::fclose(out);
}

}  // namespace bench
