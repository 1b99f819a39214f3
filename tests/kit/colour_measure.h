// Colour measures for the tests and benchmarks: linear light, OKLab and the
// regions' mean colours, written apart from the tools' own colour maths so
// that a measure is never the code it measures.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kit {

struct Lab {
  double l, a, b;
};

// An sRGB value (0..255, a fraction where it is an average) in linear light.
double LinearLight(double srgb);
// OKLab of red, green and blue in linear light.
Lab OkLab(const std::array<double, 3>& linear);
// OKLab of an sRGB colour (0..255 each).
Lab OkLabOfSrgb(double red, double green, double blue);
double Distance(const Lab& one, const Lab& other);

// The 16 x 16 regions of two RGBA pictures of one size, each region's mean
// colour averaged in linear light (as the eye mixes dots): the mean and the
// worst distance between them, in OKLab x 100 (1 is about a just noticeable
// difference).
struct Regions {
  double mean = 0, worst = 0;
  int worst_left = 0, worst_top = 0;  // where the worst region is
};
Regions CompareRegions(const std::uint8_t* wanted, const std::uint8_t* got, int width, int height);

// Columns of dots that line up: over each band of 64 rows, how far a
// column's mean lightness (in linear light) departs from the mean of its two
// neighbours in `got`, less how far it does in `wanted`; the worst of them.
// 0 where no column stands out more than the picture's own.
double WorstColumnStreak(const std::uint8_t* wanted, const std::uint8_t* got, int width,
                         int height);

// ImageMagick's words that draw the 16 screen colours as a 16 x 1 picture,
// for its -remap to the same colours ("convert " + this + " screen.png").
std::string ScreenColoursForImageMagick();

}  // namespace kit
