// Sixel and kitty pictures of the screen.
#include "host/terminal_screen/pictures.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <vector>

namespace host::terminal_screen {
namespace {

// The colour of terminal pixel (x, y) of the screen shown at `scale`.
std::uint8_t ColourAt(const ScreenPixels& screen, int scale, int x, int y) {
  return screen[static_cast<std::size_t>(y / scale) * kScreenWidth + x / scale];
}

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

std::string SixelPicture(const ScreenPixels& screen, const Palette& palette, int scale,
                         const PixelRegion& region) {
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
        const std::uint8_t colour =
            ColourAt(screen, scale, region.x + x, region.y + band + row) & 15;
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

std::string KittyPicture(const ScreenPixels& screen, const Palette& palette, int scale,
                         const PixelRegion& region, std::string_view keys,
                         std::string_view chunk_keys) {
  std::vector<std::uint8_t> pixels;
  pixels.reserve(static_cast<std::size_t>(region.width) * region.height * 3);
  for (int y = region.y; y < region.y + region.height; ++y) {
    for (int x = region.x; x < region.x + region.width; ++x) {
      const Rgb& colour = palette[ColourAt(screen, scale, x, y) & 15];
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
