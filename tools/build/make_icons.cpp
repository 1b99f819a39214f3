// Draws the page's icons (the round bun on a night sky, in the 16 screen
// colours) as indexed PNG files: one 32 x 32 drawing, each pixel a square
// of `size / 32` pixels, so that the icon stays as crisp as the screen.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "formats/row_rle.h"
#include "tools/export.h"

namespace {

constexpr int kDrawn = 32;

std::uint8_t Drawn(int x, int y) {
  namespace rle = formats::rle;
  const double cx = x + 0.5 - 16, cy = y + 0.5 - 17;
  const double from_centre = std::hypot(cx, cy);
  if (from_centre > 12.5) {
    if ((x * 7 + y * 13) % 37 == 0 && y < 12) return rle::White;  // stars
    return y > 27 ? rle::Green : rle::Blue;
  }
  if (from_centre > 11.2) return rle::Brown;  // the crust
  const bool eye = std::hypot(cx + 4.5, cy + 3) < 1.6 || std::hypot(cx - 4.5, cy + 3) < 1.6;
  if (eye) return rle::Black;
  const bool smile = cy > 2.5 && cy < 4.5 && std::abs(cx) < 5 && std::hypot(cx, cy + 3) > 6 &&
                     std::hypot(cx, cy + 3) < 7.8;
  if (smile) return rle::Red;
  return std::hypot(cx + 6, cy + 6) < 2.5 ? rle::White : rle::Yellow;  // a glint, lit from the left
}

}  // namespace

// make_icons FOLDER SIZE...: FOLDER/icon-SIZE.png for each size.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_icons FOLDER SIZE...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const int size = std::stoi(argv[i]);
    tools::Pixels icon{size, size, std::vector<std::uint8_t>(std::size_t(size) * size)};
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x)
        icon.colours[y * size + x] = Drawn(x * kDrawn / size, y * kDrawn / size);
    }
    const std::vector<std::uint8_t> png = tools::EncodePng(icon);
    const std::string path = std::string(argv[1]) + "/icon-" + argv[i] + ".png";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
