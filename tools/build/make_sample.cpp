// Draws the quick start's sample picture (a house on a hill under the moon)
// and writes it as a full-screen row-RLE file.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "formats/row_rle.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
using Picture = std::array<std::array<std::uint8_t, kWidth>, kHeight>;

// A 4 x 4 ordered dither picks between two colours for shading.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The level is the share of light pixels. Level 0 gives all dark, as 0 is not above threshold 0;
// level 0.5 compares 8 and lights the thresholds 0 to 7, half of the tile; above 15/16 all are
// light.
std::uint8_t Dither(int x, int y, double level, std::uint8_t dark, std::uint8_t light) {
  return level * 16 > kBayer[y % 4][x % 4] ? light : dark;
}

// Lines count downwards, so a smaller result is a higher hill. The two waves keep it within 330
// plus or minus 55, that is 275 to 385.
double HillTop(int x) {
  return 330 + 40 * std::sin(x / 90.0) + 15 * std::sin(x / 23.0 + 1);
}

void Draw(Picture& picture) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t colour =
          Dither(x, y, y / 330.0, formats::rle::Black, formats::rle::Blue);  // night sky
      // A fixed hash instead of a random number gives the same stars on every run, about one pixel
      // in 997 for each colour. Later tests overwrite earlier ones, so the moon covers stars and
      // the hill covers sky.
      const unsigned hash = (x * 7919u + y * 104729u) % 997u;
      if (y < 300 && hash == 0) colour = formats::rle::White;
      if (y < 300 && hash == 1) colour = formats::rle::Yellow;
      const double moon = std::hypot(x - 500, y - 90);
      if (moon < 45) colour = formats::rle::Yellow;
      // Both spots lie wholly inside the moon's radius of 45, so they need no test against it: the
      // first is centred about 18 away and reaches 27.
      if (std::hypot(x - 485, y - 80) < 9 || std::hypot(x - 515, y - 108) < 6) {
        colour = formats::rle::Brown;
      }
      const double top = HillTop(x);
      // Shading follows the depth below the crest: 30 lines down is an even mix, and from 57 on it
      // is solid green.
      if (y > top)
        colour = Dither(x, y, (y - top) / 60.0, formats::rle::LightGreen, formats::rle::Green);
      picture[y][x] = colour;
    }
  }
  // The house: walls, a roof, two lit windows and a door.
  for (int y = 250; y < 340; ++y) {
    for (int x = 150; x < 270; ++x) picture[y][x] = formats::rle::Brown;
  }
  for (int y = 190; y < 250; ++y) {
    const int half = (y - 190) * 75 / 60;
    for (int x = 210 - half; x <= 210 + half; ++x) picture[y][x] = formats::rle::Red;
  }
  for (int y = 270; y < 300; ++y) {
    for (int x = 165; x < 195; ++x) picture[y][x] = formats::rle::Yellow;
    for (int x = 225; x < 255; ++x) picture[y][x] = formats::rle::Yellow;
  }
  for (int y = 300; y < 340; ++y) {
    for (int x = 200; x < 220; ++x) picture[y][x] = formats::rle::DarkGray;
  }
  // A fir tree.
  for (int y = 230; y < 345; ++y) {
    // The remainder restarts the slope every 40 lines, which makes the tiers, while the second
    // term widens them downwards: 39 lines down the half width is 29 + 6 = 35, one line later 0 +
    // 6 = 6.
    const int half = (y - 230) % 40 * 3 / 4 + (y - 230) / 6;
    for (int x = 380 - half; x <= 380 + half; ++x) picture[y][x] = formats::rle::Green;
  }
  for (int y = 345; y < 365; ++y) {
    for (int x = 376; x < 385; ++x) picture[y][x] = formats::rle::Brown;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUTPUT\n");
    return 2;
  }
  // Static because 307,200 bytes are a lot for the stack.
  static Picture picture;
  Draw(picture);
  std::vector<std::uint8_t> file;
  for (int y = kHeight - 1; y >= 0; --y)
    formats::rle::AppendRow(file, picture[y]);  // bottom row first
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return out ? 0 : 1;
}
