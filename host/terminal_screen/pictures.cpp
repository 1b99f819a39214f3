// Sixel and kitty pictures of the screen.
#include "host/terminal_screen/pictures.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "host/terminal_screen/light.h"

namespace host::terminal_screen {
namespace {

// The screen's pixels as the terminal's: a screen pixel repeated at a
// whole scale, or the mean in light of those under a smaller picture's
// pixel. Each such pixel takes the screen's pixels within a box at least
// two of them wide about its centre, each by how much of it the box
// covers: a dithered area comes out as its mixed colour, not a moire of
// its two.
class Sampler {
 public:
  Sampler(const ScreenPixels& screen, const Palette& palette, const PictureSize& size)
      : screen_(screen), palette_(palette), size_(size) {
    whole_ = size.width % kScreenWidth == 0 && size.height % kScreenHeight == 0 &&
             size.width / kScreenWidth == size.height / kScreenHeight;
    for (int i = 0; i < 16; ++i) {
      linear_[i][0] = Linear(palette[i].red);
      linear_[i][1] = Linear(palette[i].green);
      linear_[i][2] = Linear(palette[i].blue);
      labs_[i] = Lab(linear_[i][0], linear_[i][1], linear_[i][2]);
    }
    if (!whole_) {
      columns_ = Shares(size.width, kScreenWidth);
      rows_ = Shares(size.height, kScreenHeight);
    }
  }

  Rgb At(int x, int y) {
    if (whole_) return palette_[Index(x, y)];
    float sum[3] = {0, 0, 0}, total = 0;
    int only = -1;
    for (const Share& row : rows_[y]) {
      const std::uint8_t* line = &screen_[static_cast<std::size_t>(row.pixel) * kScreenWidth];
      for (const Share& column : columns_[x]) {
        const int colour = line[column.pixel] & 15;
        const float weight = row.weight * column.weight;
        only = only < 0 || only == colour ? colour : 16;
        for (int c = 0; c < 3; ++c) sum[c] += weight * linear_[colour][c];
        total += weight;
      }
    }
    if (only < 16) return palette_[only];
    return {static_cast<std::uint8_t>(Encoded(sum[0] / total)),
            static_cast<std::uint8_t>(Encoded(sum[1] / total)),
            static_cast<std::uint8_t>(Encoded(sum[2] / total))};
  }

  // One of the screen's 16 colours: its own, or the nearest to the mean.
  std::uint8_t Index(int x, int y) {
    if (whole_) {
      const int scale = size_.width / kScreenWidth;
      return screen_[static_cast<std::size_t>(y / scale) * kScreenWidth + x / scale] & 15;
    }
    const Rgb mean = At(x, y);
    const std::uint32_t key = std::uint32_t(mean.red) << 16 | mean.green << 8 | mean.blue;
    const auto found = nearest_.find(key);
    if (found != nearest_.end()) return found->second;
    const auto want = LabOfPacked(key);
    int best = 0;
    for (int i = 1; i < 16; ++i) {
      if (Distance(labs_[i], want) < Distance(labs_[best], want)) best = i;
    }
    return nearest_[key] = static_cast<std::uint8_t>(best);
  }

 private:
  struct Share {
    int pixel;
    float weight;
  };
  // For each of `length` picture pixels on a side of `screen` pixels, the
  // screen's pixels its box covers and by how much.
  static std::vector<std::vector<Share>> Shares(int length, int screen) {
    std::vector<std::vector<Share>> shares(static_cast<std::size_t>(length));
    const double step = static_cast<double>(screen) / length;
    const double half = std::max(step, 2.0) / 2;
    for (int i = 0; i < length; ++i) {
      const double centre = (i + 0.5) * step;
      const double from = std::max(0.0, centre - half),
                   to = std::min<double>(screen, centre + half);
      for (int pixel = static_cast<int>(from); pixel < to; ++pixel) {
        const double covered = std::min<double>(pixel + 1, to) - std::max<double>(pixel, from);
        if (covered > 0) shares[i].push_back({pixel, static_cast<float>(covered)});
      }
    }
    return shares;
  }

  const ScreenPixels& screen_;
  const Palette& palette_;
  PictureSize size_;
  bool whole_;
  float linear_[16][3];
  std::array<float, 3> labs_[16];
  std::vector<std::vector<Share>> columns_, rows_;
  std::unordered_map<std::uint32_t, std::uint8_t> nearest_;
};

// A sixel colour component: percent of full, rounded.
int Percent(std::uint8_t value) {
  return (value * 100 + 127) / 255;
}

// `count` sixels of value `sixel`, as a repeat where that is shorter.
void PutRun(std::string& out, char sixel, int count) {
  if (count > 3) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) out += kBase64[(group >> shift) & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const std::uint32_t group = bytes[i] << 16 | (two ? bytes[i + 1] << 8 : 0);
    out += kBase64[(group >> 18) & 63];
    out += kBase64[(group >> 12) & 63];
    out += two ? kBase64[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The protocol's largest chunk of base64 data in one command.
constexpr std::size_t kKittyChunk = 4096;

}  // namespace

PixelRegion RegionOf(const Area& changed, const PictureSize& size) {
  // Every terminal pixel whose screen pixels meet the area, and two more
  // on each side where the picture is smaller than the screen (each of its
  // pixels takes the screen's from a box two of them wide).
  const bool whole = size.width % kScreenWidth == 0;
  const int margin = whole ? 0 : 2;
  const int left = std::max(0, changed.left * size.width / kScreenWidth - margin);
  const int top = std::max(0, changed.top * size.height / kScreenHeight - margin);
  const int right = std::min(
      size.width, ((changed.right + 1) * size.width + kScreenWidth - 1) / kScreenWidth + margin);
  const int bottom =
      std::min(size.height,
               ((changed.bottom + 1) * size.height + kScreenHeight - 1) / kScreenHeight + margin);
  return {left, top, right - left, bottom - top};
}

std::string SixelPicture(const ScreenPixels& screen, const Palette& palette,
                         const PictureSize& size, const PixelRegion& region) {
  Sampler sampler(screen, palette, size);
  // DCS with P2 = 1 (pixels left unpainted stay as they are), then the
  // raster attributes: square pixels and the picture's size.
  std::string out =
      "\x1bP0;1;0q\"1;1;" + std::to_string(region.width) + ";" + std::to_string(region.height);
  for (std::size_t colour = 0; colour < palette.size(); ++colour) {
    out += "#" + std::to_string(colour) + ";2;" + std::to_string(Percent(palette[colour].red)) +
           ";" + std::to_string(Percent(palette[colour].green)) + ";" +
           std::to_string(Percent(palette[colour].blue));
  }
  std::vector<std::array<std::uint8_t, 16>> bits(static_cast<std::size_t>(region.width));
  for (int band = 0; band < region.height; band += 6) {
    // Each column's six pixels of this band, as a bit per pixel in the
    // sixel of its colour.
    std::uint16_t present = 0;
    for (int x = 0; x < region.width; ++x) {
      bits[x].fill(0);
      for (int row = 0; row < 6 && band + row < region.height; ++row) {
        const std::uint8_t colour = sampler.Index(region.x + x, region.y + band + row);
        bits[x][colour] |= static_cast<std::uint8_t>(1 << row);
        present |= static_cast<std::uint16_t>(1 << colour);
      }
    }
    bool first = true;
    for (int colour = 0; colour < 16; ++colour) {
      if (!(present & (1 << colour))) continue;
      if (!first) out += '$';  // back to the band's start for the next colour
      first = false;
      out += "#" + std::to_string(colour);
      // Trailing empty sixels are left out: they paint nothing.
      int end = region.width;
      while (end > 0 && bits[end - 1][colour] == 0) --end;
      for (int x = 0; x < end;) {
        const char sixel = static_cast<char>(63 + bits[x][colour]);
        int run = 1;
        while (x + run < end && bits[x + run][colour] == bits[x][colour]) ++run;
        PutRun(out, sixel, run);
        x += run;
      }
    }
    if (band + 6 < region.height) out += '-';
  }
  out += "\x1b\\";
  return out;
}

std::string KittyPicture(const ScreenPixels& screen, const Palette& palette,
                         const PictureSize& size, const PixelRegion& region, std::string_view keys,
                         std::string_view chunk_keys) {
  Sampler sampler(screen, palette, size);
  std::vector<std::uint8_t> pixels;
  pixels.reserve(static_cast<std::size_t>(region.width) * region.height * 3);
  for (int y = region.y; y < region.y + region.height; ++y) {
    for (int x = region.x; x < region.x + region.width; ++x) {
      const Rgb colour = sampler.At(x, y);
      pixels.insert(pixels.end(), {colour.red, colour.green, colour.blue});
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(pixels.size()));
  std::vector<std::uint8_t> packed(packed_size);
  compress2(packed.data(), &packed_size, pixels.data(), static_cast<uLong>(pixels.size()),
            Z_BEST_SPEED);
  packed.resize(packed_size);
  const std::string data = Base64(packed);

  std::string out;
  for (std::size_t at = 0; at < data.size() || at == 0; at += kKittyChunk) {
    const bool last = at + kKittyChunk >= data.size();
    out += "\x1b_G";
    if (at == 0) {
      out += keys;
      out += ",f=24,o=z,s=" + std::to_string(region.width) + ",v=" + std::to_string(region.height);
      if (!last) out += ",m=1";
    } else {
      out += chunk_keys;
      out += last ? "m=0" : "m=1";
    }
    out += ';';
    out += std::string_view(data).substr(at, kKittyChunk);
    out += "\x1b\\";
  }
  return out;
}

}  // namespace host::terminal_screen
