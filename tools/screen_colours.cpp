// A picture's pixels as the 16 screen colours, matched in OKLab or
// dithered in linear light, and written as row-RLE. See import.h.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

#include "formats/palette.h"
#include "formats/row_rle.h"
#include "tools/colour.h"
#include "tools/import.h"

namespace tools {
namespace {

// Below this chroma (in OKLab) a colour is a neutral, a grey to the eye.
constexpr double kNeutralChroma = 0.01;
// How far past 0..1 a dithered pixel with its carried error may go, per
// channel in linear light: the colours it is given are within reach of the
// 16, so its error stays small, and all of it is kept but in a run of
// colours the 16 cannot make.
constexpr double kReach = 0.25;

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
  const auto& palette = ScreenColoursInLight();
  if (neutral) {
    const double y = Luminance(wanted);
    int best = kGreys[0];
    for (const int i : kGreys) {
      if (std::abs(palette[i].linear[0] - y) < std::abs(palette[best].linear[0] - y)) best = i;
    }
    return best;
  }
  int best = 0;
  double best_distance = 1e300;
  for (const int i : kAll) {
    const Linear& c = palette[i].linear;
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

// A number in -1..1 for `x`, `y` and `salt`, the same every time: a small
// shake of each choice, so that dots do not line up in the patterns that a
// plain error diffusion falls into.
double Shake(std::uint32_t x, std::uint32_t y, std::uint32_t salt) {
  std::uint64_t h =
      (std::uint64_t{x} << 32 | y) * 0x9E3779B97F4A7C15ull + salt * 0xBF58476D1CE4E5B9ull;
  h ^= h >> 31;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 29;
  return static_cast<double>(h >> 11) / static_cast<double>(1ull << 52) - 1;
}
// How far a dithered pixel's choice is shaken, in linear light, and how
// far its error's shares move between the neighbours.
constexpr double kShake = 0.06;
constexpr double kJitter = 0.12;

// Linear light of an OKLab colour.
Linear LinearOfLab(const Lab& lab) {
  const double l = lab.l + 0.3963377774 * lab.a + 0.2158037573 * lab.b;
  const double m = lab.l - 0.1055613458 * lab.a - 0.0638541728 * lab.b;
  const double s = lab.l - 0.0894841775 * lab.a - 1.2914855480 * lab.b;
  const double l3 = l * l * l, m3 = m * m * m, s3 = s * s * s;
  return {+4.0767416621 * l3 - 3.3077115913 * m3 + 0.2309699292 * s3,
          -1.2684380046 * l3 + 2.6097574011 * m3 - 0.3413193965 * s3,
          -0.0041960863 * l3 - 0.7034186147 * m3 + 1.7076147010 * s3};
}

// What the 16 colours can mix: their convex hull in linear light, as the
// planes of its faces (a colour is within reach when it is on the inner
// side of every one).
class Reach {
 public:
  Reach() {
    const auto& colours = ScreenColoursInLight();
    for (int i = 0; i < 16; ++i) {
      for (int j = i + 1; j < 16; ++j) {
        for (int k = j + 1; k < 16; ++k)
          AddFaceThrough(colours[i].linear, colours[j].linear, colours[k].linear);
      }
    }
  }
  bool Holds(const Linear& c) const {
    for (const Face& face : faces_) {
      if (face.normal[0] * c[0] + face.normal[1] * c[1] + face.normal[2] * c[2] >
          face.offset + 1e-9)
        return false;
    }
    return true;
  }
  // `c` if it is within reach; else the colour of its lightness and hue,
  // with as much of its chroma as the 16 can mix.
  Linear Within(const Linear& c) const {
    if (Holds(c)) return c;
    const Lab lab = OkLab(c);
    double inside = 0, outside = 1;
    for (int step = 0; step < 20; ++step) {
      const double middle = (inside + outside) / 2;
      (Holds(LinearOfLab({lab.l, lab.a * middle, lab.b * middle})) ? inside : outside) = middle;
    }
    return LinearOfLab({lab.l, lab.a * inside, lab.b * inside});
  }

 private:
  struct Face {
    Linear normal;
    double offset;
  };
  void AddFaceThrough(const Linear& a, const Linear& b, const Linear& c) {
    const Linear u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Linear v = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    Linear n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::hypot(n[0], n[1], n[2]);
    if (length < 1e-12) return;
    for (double& e : n) e /= length;
    const double offset = n[0] * a[0] + n[1] * a[1] + n[2] * a[2];
    bool above = false, below = false;
    for (const Entry& entry : ScreenColoursInLight()) {
      const double side =
          n[0] * entry.linear[0] + n[1] * entry.linear[1] + n[2] * entry.linear[2] - offset;
      above |= side > 1e-9;
      below |= side < -1e-9;
    }
    if (above && below) return;  // colours on both sides: not a face
    const Face face = above ? Face{{-n[0], -n[1], -n[2]}, -offset} : Face{n, offset};
    // Three colours of a face that holds more than three give it again.
    for (const Face& known : faces_) {
      if (std::abs(known.offset - face.offset) < 1e-9 &&
          std::abs(known.normal[0] - face.normal[0]) < 1e-9 &&
          std::abs(known.normal[1] - face.normal[1]) < 1e-9 &&
          std::abs(known.normal[2] - face.normal[2]) < 1e-9)
        return;
    }
    faces_.push_back(face);
  }
  std::vector<Face> faces_;
};

const Reach& TheReach() {
  static const Reach reach;
  return reach;
}

}  // namespace

std::vector<std::uint8_t> ScreenColours(const Rgba& image, bool dither) {
  const std::size_t width = image.width;
  std::vector<std::uint8_t> colours(width * image.height);
  // The error carried to this row and the next, in linear light, with a
  // column of room on either side.
  std::vector<Linear> here(width + 2), next(width + 2);
  // A photograph repeats its colours: what each opaque one is (neutral or
  // not, within reach, its plain screen colour) is found once and kept, in
  // a small table by the colour's bytes.
  struct Known {
    std::uint32_t key = 0;  // the colour's bytes, plus 1; 0 for none
    bool neutral = false;
    std::uint8_t plain = 0;
    Linear reached{};
  };
  constexpr int kKnownBits = 16;
  std::vector<Known> known(std::size_t{1} << kKnownBits);
  const auto& palette = ScreenColoursInLight();
  for (int y = 0; y < image.height; ++y) {
    std::fill(next.begin(), next.end(), Linear{});
    // Serpentine: every other row right to left, so that no error runs
    // always the same way.
    const bool backwards = dither && y % 2 == 1;
    const int ahead = backwards ? -1 : 1;
    for (std::size_t i = 0; i < width; ++i) {
      const std::size_t x = backwards ? width - 1 - i : i;
      const std::uint8_t* p = &image.bytes[(y * width + x) * 4];
      const std::uint32_t key =
          p[3] == 255 ? (std::uint32_t{p[0]} << 16 | p[1] << 8 | p[2]) + 1 : 0;
      Known& kept = known[(key * 0x9E3779B1u) >> (32 - kKnownBits)];
      Known facts;
      if (key != 0 && kept.key == key) {
        facts = kept;
      } else {
        const double alpha = p[3] / 255.0;
        const Linear pixel = {LinearOf(p[0]) * alpha, LinearOf(p[1]) * alpha,
                              LinearOf(p[2]) * alpha};
        const Lab lab = OkLab(pixel);
        facts.key = key;
        facts.neutral = lab.a * lab.a + lab.b * lab.b < kNeutralChroma * kNeutralChroma;
        if (dither) {
          facts.reached = facts.neutral ? pixel : TheReach().Within(pixel);
        } else {
          facts.plain = static_cast<std::uint8_t>(Nearest(pixel, facts.neutral));
        }
        if (key != 0) kept = facts;
      }
      if (!dither) {
        colours[y * width + x] = facts.plain;
        continue;
      }
      const bool neutral = facts.neutral;
      Linear wanted = facts.reached;
      for (int c = 0; c < 3; ++c)
        wanted[c] = std::clamp(wanted[c] + here[x + 1][c], -kReach, 1 + kReach);
      Linear shaken = wanted;
      const double shared = Shake(x, y, 0);
      for (int c = 0; c < 3; ++c) shaken[c] += kShake * (neutral ? shared : Shake(x, y, c + 1));
      const int colour = NearestInLight(shaken, neutral);
      colours[y * width + x] = static_cast<std::uint8_t>(colour);
      Linear error{};
      const Linear& chosen = palette[colour].linear;
      if (neutral) {
        // A grey carries only its lightness: no hue creeps into it or out of it.
        const double lightness = Luminance(wanted) - Luminance(chosen);
        error = {lightness, lightness, lightness};
      } else {
        for (int c = 0; c < 3; ++c) error[c] = wanted[c] - chosen[c];
      }
      const std::size_t forward = x + 1 + ahead, back = x + 1 - ahead;
      const double j1 = kJitter * Shake(x, y, 7), j2 = kJitter * Shake(x, y, 8) / 2;
      const double w_ahead = 7.0 / 16 + j1, w_below = 5.0 / 16 - j1;
      const double w_back = 3.0 / 16 + j2, w_forward = 1.0 / 16 - j2;
      for (int c = 0; c < 3; ++c) {
        here[forward][c] += error[c] * w_ahead;
        next[back][c] += error[c] * w_back;
        next[x + 1][c] += error[c] * w_below;
        next[forward][c] += error[c] * w_forward;
      }
    }
    std::swap(here, next);
  }
  return colours;
}

bool WantsDither(const Rgba& image) {
  // Flat: this many of the most common colours cover this share of it.
  constexpr std::size_t kFlatColours = 32;
  constexpr double kFlatShare = 0.9;
  const std::size_t pixels = std::size_t(image.width) * image.height;
  const std::size_t step = std::max<std::size_t>(1, pixels / (1 << 20));
  std::unordered_map<std::uint32_t, std::uint32_t> counts;
  std::size_t counted = 0;
  for (std::size_t i = 0; i < pixels; i += step) {
    const std::uint8_t* p = &image.bytes[i * 4];
    if (p[3] != 255) continue;
    ++counts[std::uint32_t{p[0]} << 16 | p[1] << 8 | p[2]];
    ++counted;
  }
  if (counted == 0) return false;
  std::vector<std::uint32_t> most;
  most.reserve(counts.size());
  for (const auto& [colour, count] : counts) most.push_back(count);
  const std::size_t top = std::min(kFlatColours, most.size());
  std::partial_sort(most.begin(), most.begin() + top, most.end(), std::greater<>());
  std::size_t covered = 0;
  for (std::size_t i = 0; i < top; ++i) covered += most[i];
  return covered < kFlatShare * counted;
}

std::vector<std::uint8_t> EncodeRows(std::span<const std::uint8_t> colours, int width, int height) {
  std::vector<std::uint8_t> file;
  for (int y = height - 1; y >= 0; --y) {
    formats::rle::AppendRow(file, colours.subspan(std::size_t(y) * width, width));
  }
  return file;
}

}  // namespace tools
