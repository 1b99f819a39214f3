// The PNG files of the exporter where libpng is not built in (the page):
// the same pixels, header and palette as png_out.cpp writes, the chunks
// written here and the image data deflated by zlib.
#include <zlib.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "formats/palette.h"
#include "tools/export.h"

namespace tools {

namespace {

void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(value >> shift));
}

void Chunk(std::vector<std::uint8_t>& out, std::string_view type,
           std::span<const std::uint8_t> data) {
  PutBig32(out, std::uint32_t(data.size()));
  const std::size_t typed = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const std::span<const std::uint8_t> covered(out.data() + typed, out.size() - typed);
  PutBig32(out, static_cast<std::uint32_t>(crc32(0, covered.data(), uInt(covered.size()))));
}

// `raw`: each row's filter byte (none) and its bytes.
std::vector<std::uint8_t> WritePng(int width, int height, int bit_depth, int colour_type,
                                   std::span<const std::uint8_t> palette,
                                   std::span<const std::uint8_t> raw) {
  // One IDAT chunk, which holds at most 2^31 - 1 bytes.
  if (raw.size() > 0x7F000000) return {};
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBig32(header, std::uint32_t(width));
  PutBig32(header, std::uint32_t(height));
  header.insert(header.end(), {std::uint8_t(bit_depth), std::uint8_t(colour_type), 0, 0, 0});
  Chunk(out, "IHDR", header);
  if (!palette.empty()) Chunk(out, "PLTE", palette);
  // At zlib's default level, as libpng deflates.
  std::vector<std::uint8_t> data(compressBound(uLong(raw.size())));
  uLongf length = uLongf(data.size());
  if (compress2(data.data(), &length, raw.data(), uLong(raw.size()), Z_DEFAULT_COMPRESSION) !=
      Z_OK) {
    return {};
  }
  data.resize(length);
  Chunk(out, "IDAT", data);
  Chunk(out, "IEND", {});
  return out;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const Pixels& pixels) {
  std::vector<std::uint8_t> palette;
  for (const auto& colour : formats::palette::kStandardPalette) {
    palette.insert(palette.end(), {colour.red, colour.green, colour.blue});
  }
  // Four bits a colour number, the first in the high half of each byte.
  const std::size_t row_bytes = (std::size_t(pixels.width) + 1) / 2;
  std::vector<std::uint8_t> raw;
  raw.reserve((row_bytes + 1) * std::size_t(pixels.height));
  for (int y = 0; y < pixels.height; ++y) {
    raw.push_back(0);
    const std::uint8_t* row = pixels.colours.data() + std::size_t(y) * pixels.width;
    for (int x = 0; x < pixels.width; x += 2) {
      const int low = x + 1 < pixels.width ? row[x + 1] & 15 : 0;
      raw.push_back(std::uint8_t(((row[x] & 15) << 4) | low));
    }
  }
  return WritePng(pixels.width, pixels.height, 4, 3, palette, raw);
}

std::vector<std::uint8_t> EncodePng(const RgbPixels& pixels) {
  const std::size_t row_bytes = std::size_t(pixels.width) * 3;
  std::vector<std::uint8_t> raw;
  raw.reserve((row_bytes + 1) * std::size_t(pixels.height));
  for (int y = 0; y < pixels.height; ++y) {
    raw.push_back(0);
    const auto row = pixels.bytes.begin() + std::ptrdiff_t(y * row_bytes);
    raw.insert(raw.end(), row, row + std::ptrdiff_t(row_bytes));
  }
  return WritePng(pixels.width, pixels.height, 8, 2, {}, raw);
}

}  // namespace tools
