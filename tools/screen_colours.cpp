// A picture's pixels as the 16 screen colours, matched in OKLab or
// dithered in linear light, and written as row-RLE. See import.h.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "formats/palette.h"
#include "formats/row_rle.h"
#include "tools/colour.h"
#include "tools/import.h"

namespace tools {
namespace {

// Below this chroma (in OKLab) a colour is a neutral, a grey to the eye.
constexpr double kNeutralChroma = 0.01;
// How far a dithered pixel's carried error may go, per channel in linear light.
constexpr double kMaxCarriedError = 0.25;

constexpr std::array<int, 4> kGreys = {formats::rle::Black, formats::rle::DarkGray,
                                       formats::rle::LightGray, formats::rle::White};

// A screen colour in linear light and in OKLab.
struct Entry {
  Linear linear;
  Lab lab;
};

const std::array<Entry, 16>& ScreenColoursInLight() {
  static const std::array<Entry, 16> entries = [] {
    std::array<Entry, 16> made{};
    for (int i = 0; i < 16; ++i) {
      const formats::palette::Rgb& c = formats::palette::kStandardPalette[i];
      made[i].linear = {LinearOf(c.red), LinearOf(c.green), LinearOf(c.blue)};
      made[i].lab = OkLab(made[i].linear);
    }
    return made;
  }();
  return entries;
}

double Distance(const Lab& x, const Lab& y) {
  return (x.l - y.l) * (x.l - y.l) + (x.a - y.a) * (x.a - y.a) + (x.b - y.b) * (x.b - y.b);
}

// The luminance of linear light, as a grey of the same lightness has it.
double Luminance(const Linear& c) {
  return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}

int NearestOf(const Lab& lab, std::span<const int> candidates) {
  int best = candidates[0];
  double best_distance = 1e300;
  for (const int i : candidates) {
    const double distance = Distance(lab, ScreenColoursInLight()[i].lab);
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

constexpr std::array<int, 16> kAll = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

int Nearest(const Linear& wanted, bool neutral) {
  if (neutral) {
    const double y = Luminance(wanted);
    return NearestOf(OkLab({y, y, y}), kGreys);
  }
  return NearestOf(OkLab(wanted), kAll);
}

// For dithering, nearest in the light the error is carried in: what is not
// matched now is matched by the neighbours, so the choice must follow the
// carried error, not the eye.
int NearestInLight(const Linear& wanted, bool neutral) {
  if (neutral) {
    const double y = Luminance(wanted);
    int best = kGreys[0];
    for (const int i : kGreys) {
      if (std::abs(ScreenColoursInLight()[i].linear[0] - y) <
          std::abs(ScreenColoursInLight()[best].linear[0] - y))
        best = i;
    }
    return best;
  }
  int best = 0;
  double best_distance = 1e300;
  for (const int i : kAll) {
    const Linear& c = ScreenColoursInLight()[i].linear;
    const double distance = (c[0] - wanted[0]) * (c[0] - wanted[0]) +
                            (c[1] - wanted[1]) * (c[1] - wanted[1]) +
                            (c[2] - wanted[2]) * (c[2] - wanted[2]);
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

}  // namespace

std::vector<std::uint8_t> ScreenColours(const Rgba& image, bool dither) {
  const std::size_t width = image.width;
  std::vector<std::uint8_t> colours(width * image.height);
  // The error carried to this row and the next, in linear light, with a
  // column of room on either side.
  std::vector<Linear> here(width + 2), next(width + 2);
  for (int y = 0; y < image.height; ++y) {
    std::fill(next.begin(), next.end(), Linear{});
    // Serpentine: every other row right to left, so that no error runs
    // always the same way.
    const bool backwards = dither && y % 2 == 1;
    const int ahead = backwards ? -1 : 1;
    for (std::size_t i = 0; i < width; ++i) {
      const std::size_t x = backwards ? width - 1 - i : i;
      const std::uint8_t* p = &image.bytes[(y * width + x) * 4];
      const double alpha = p[3] / 255.0;
      const Linear pixel = {LinearOf(p[0]) * alpha, LinearOf(p[1]) * alpha, LinearOf(p[2]) * alpha};
      const Lab lab = OkLab(pixel);
      const bool neutral = std::hypot(lab.a, lab.b) < kNeutralChroma;
      Linear wanted = pixel;
      for (int c = 0; c < 3; ++c) wanted[c] += here[x + 1][c];
      const int colour = dither ? NearestInLight(wanted, neutral) : Nearest(wanted, neutral);
      colours[y * width + x] = static_cast<std::uint8_t>(colour);
      if (!dither) continue;
      Linear error{};
      const Linear& chosen = ScreenColoursInLight()[colour].linear;
      if (neutral) {
        // A grey carries only its lightness: no hue creeps into it or out of it.
        const double lightness = Luminance(wanted) - Luminance(chosen);
        error = {lightness, lightness, lightness};
      } else {
        for (int c = 0; c < 3; ++c) error[c] = wanted[c] - chosen[c];
      }
      for (double& e : error) e = std::clamp(e, -kMaxCarriedError, kMaxCarriedError);
      const std::size_t forward = x + 1 + ahead, back = x + 1 - ahead;
      for (int c = 0; c < 3; ++c) {
        here[forward][c] += error[c] * 7 / 16;
        next[back][c] += error[c] * 3 / 16;
        next[x + 1][c] += error[c] * 5 / 16;
        next[forward][c] += error[c] * 1 / 16;
      }
    }
    std::swap(here, next);
  }
  return colours;
}

std::vector<std::uint8_t> EncodeRows(std::span<const std::uint8_t> colours, int width, int height) {
  std::vector<std::uint8_t> file;
  for (int y = height - 1; y >= 0; --y) {
    formats::rle::AppendRow(file, colours.subspan(std::size_t(y) * width, width));
  }
  return file;
}

}  // namespace tools
