// Decoding through stb_image (Debian's libstb, the field's small standard
// image decoder), colours matched in OKLab.
#include "tools/import.h"

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "formats/palette.h"
#include "formats/row_rle.h"

namespace viewer {
namespace {

// Rows are at most 65535 pixels wide and a file at most 65535 rows tall, as
// the converters take them; an image of more than this many pixels is not
// decoded at all (a header may lie about its size).
constexpr int kMaxSide = 65535;
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

struct Lab {
  double l, a, b;
};

double Linear(double srgb) {
  return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

Lab OkLab(double r, double g, double b) {  // linear light
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

struct Entry {
  std::array<double, 3> linear;
  Lab lab;
};

const std::array<Entry, 16>& Palette() {
  static const std::array<Entry, 16> palette = [] {
    std::array<Entry, 16> entries{};
    for (int i = 0; i < 16; ++i) {
      const palette::Rgb& c = palette::kStandardPalette[i];
      entries[i].linear = {Linear(c.red / 255.0), Linear(c.green / 255.0), Linear(c.blue / 255.0)};
      entries[i].lab = OkLab(entries[i].linear[0], entries[i].linear[1], entries[i].linear[2]);
    }
    return entries;
  }();
  return palette;
}

int Nearest(const std::array<double, 3>& linear) {
  const Lab lab =
      OkLab(std::max(0.0, linear[0]), std::max(0.0, linear[1]), std::max(0.0, linear[2]));
  int best = 0;
  double best_distance = 1e300;
  for (int i = 0; i < 16; ++i) {
    const Lab& p = Palette()[i].lab;
    const double distance = (lab.l - p.l) * (lab.l - p.l) + (lab.a - p.a) * (lab.a - p.a) +
                            (lab.b - p.b) * (lab.b - p.b);
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

}  // namespace

bool DecodeImage(std::span<const std::uint8_t> file, Rgba& image, std::string& why) {
  if (file.size() > static_cast<std::size_t>(INT32_MAX)) {
    why = "too large";
    return false;
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(file.data());
  const int length = static_cast<int>(file.size());
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
    why = std::string("not an image it reads (PNG, BMP, GIF, JPEG): ") + stbi_failure_reason();
    return false;
  }
  if (width > kMaxSide || height > kMaxSide || std::int64_t{width} * height > kMaxPixels) {
    why = "too large: " + std::to_string(width) + " x " + std::to_string(height) +
          " (at most 65535 on a side)";
    return false;
  }
  stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
  if (pixels == nullptr) {
    why = std::string("cannot be decoded: ") + stbi_failure_reason();
    return false;
  }
  image.width = width;
  image.height = height;
  image.bytes.assign(pixels, pixels + std::size_t(width) * height * 4);
  stbi_image_free(pixels);
  return true;
}

std::vector<std::uint8_t> ScreenColours(const Rgba& image, bool dither) {
  const std::size_t width = image.width;
  std::vector<std::uint8_t> colours(width * image.height);
  // The error carried to this row and the next, in linear light.
  std::vector<std::array<double, 3>> here(width + 2), next(width + 2);
  for (int y = 0; y < image.height; ++y) {
    std::fill(next.begin(), next.end(), std::array<double, 3>{});
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint8_t* p = &image.bytes[(y * width + x) * 4];
      const double alpha = p[3] / 255.0;
      std::array<double, 3> wanted{};
      for (int c = 0; c < 3; ++c) wanted[c] = Linear(p[c] / 255.0) * alpha + here[x + 1][c];
      const int colour = Nearest(wanted);
      colours[y * width + x] = static_cast<std::uint8_t>(colour);
      if (!dither) continue;
      for (int c = 0; c < 3; ++c) {
        const double error = wanted[c] - Palette()[colour].linear[c];
        here[x + 2][c] += error * 7 / 16;
        next[x][c] += error * 3 / 16;
        next[x + 1][c] += error * 5 / 16;
        next[x + 2][c] += error * 1 / 16;
      }
    }
    std::swap(here, next);
  }
  return colours;
}

std::vector<std::uint8_t> EncodeRows(std::span<const std::uint8_t> colours, int width, int height) {
  std::vector<std::uint8_t> file;
  for (int y = height - 1; y >= 0; --y) {
    rle::AppendRow(file, colours.subspan(std::size_t(y) * width, width));
  }
  return file;
}

}  // namespace viewer
