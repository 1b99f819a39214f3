/*
 * Turns sRGB bytes into linear light, averages them there, and compares the averages, either as
 * OKLab distances between regions or as lightness steps between neighbouring columns. Pictures are
 * read as rows of four bytes a pixel without padding, and the fourth byte is ignored. The last
 * function instead writes the standard palette out as drawing words for a command line.
 */
#include "tests/kit/colour_measure.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "formats/palette.h"

namespace kit {

double LinearLight(double srgb) {
  const double v = srgb / 255;
  // The straight part near black covers values up to 10 (10 / 255 = 0.039); from 11 (0.043) the
  // power curve applies.
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

Lab OkLab(const std::array<double, 3>& c) {
  // Each row of weights sums to 1, so white gives l = m = s = 1 and comes out as lightness 1 with
  // a and b at 0.
  const double l = std::cbrt(0.4122214708 * c[0] + 0.5363325363 * c[1] + 0.0514459929 * c[2]);
  const double m = std::cbrt(0.2119034982 * c[0] + 0.6806995451 * c[1] + 0.1073969566 * c[2]);
  const double s = std::cbrt(0.0883024619 * c[0] + 0.2817188376 * c[1] + 0.6299787005 * c[2]);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

Lab OkLabOfSrgb(double red, double green, double blue) {
  return OkLab({LinearLight(red), LinearLight(green), LinearLight(blue)});
}

double Distance(const Lab& one, const Lab& other) {
  return std::hypot(one.l - other.l, one.a - other.a, one.b - other.b);
}

Regions CompareRegions(const std::uint8_t* wanted, const std::uint8_t* got, int width, int height) {
  Regions regions;
  int count = 0;
  // Only whole regions count: in a picture 40 wide, columns 32 to 39 are not measured.
  for (int top = 0; top + 16 <= height; top += 16) {
    for (int left = 0; left + 16 <= width; left += 16) {
      std::array<double, 3> a{}, b{};
      for (int y = top; y < top + 16; ++y) {
        for (int x = left; x < left + 16; ++x) {
          const std::size_t at = (std::size_t(y) * width + x) * 4;
          for (int c = 0; c < 3; ++c) {
            a[c] += LinearLight(wanted[at + c]) / 256;
            b[c] += LinearLight(got[at + c]) / 256;
          }
        }
      }
      const double distance = 100 * Distance(OkLab(a), OkLab(b));
      regions.mean += distance;
      if (distance > regions.worst) {
        regions.worst = distance;
        regions.worst_left = left;
        regions.worst_top = top;
      }
      ++count;
    }
  }
  // A picture smaller than one region leaves everything at 0.
  if (count > 0) regions.mean /= count;
  return regions;
}

double WorstColumnStreak(const std::uint8_t* wanted, const std::uint8_t* got, int width,
                         int height) {
  constexpr int kBand = 64;
  double worst = 0;
  std::vector<double> wanted_means(width), got_means(width);
  for (int top = 0; top + kBand <= height; top += kBand) {
    for (int x = 0; x < width; ++x) {
      double a = 0, b = 0;
      for (int y = top; y < top + kBand; ++y) {
        const std::size_t at = (std::size_t(y) * width + x) * 4;
        const auto lightness = [](const std::uint8_t* p) {
          return 0.2126 * LinearLight(p[0]) + 0.7152 * LinearLight(p[1]) +
                 0.0722 * LinearLight(p[2]);
        };
        a += lightness(wanted + at);
        b += lightness(got + at);
      }
      wanted_means[x] = a / kBand;
      got_means[x] = b / kBand;
    }
    for (int x = 1; x + 1 < width; ++x) {
      const auto departs = [x](const std::vector<double>& m) {
        return std::abs(m[x] - (m[x - 1] + m[x + 1]) / 2);
      };
      // If a column departs by 0.10 in the result and by 0.04 in the wanted picture, 0.06 counts.
      // Starting from 0 keeps negative differences out.
      worst = std::max(worst, departs(got_means) - departs(wanted_means));
    }
  }
  return worst;
}

std::string ScreenColoursForImageMagick() {
  std::string words = "-size 16x1 xc:black";
  for (int i = 0; i < 16; ++i) {
    const formats::palette::Rgb& c = formats::palette::kStandardPalette[i];
    words += " -fill 'rgb(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
             std::to_string(c.blue) + ")' -draw 'point " + std::to_string(i) + ",0'";
  }
  return words;
}

}  // namespace kit
