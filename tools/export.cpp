// The viewer's rows decoded straight into a screen, through the row
// format's own reader; PNG in png_out.cpp; BMP written by hand (a header and
// rows).
#include "tools/export.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "formats/bmp.h"
#include "formats/palette.h"
#include "formats/row_rle.h"
#include "formats/screen.h"
#include "tools/colour.h"

namespace tools {
namespace {

struct Row {
  std::size_t at;  // first run byte
  int runs;
  int pixels;
};

// The file's rows as the viewer reads them: bytes past the end are 0.
std::vector<Row> Rows(std::span<const std::uint8_t> file, std::size_t limit) {
  std::vector<Row> rows;
  std::size_t at = 0;
  const auto next_byte = [&]() -> std::uint8_t {
    const std::uint8_t byte = at < file.size() ? file[at] : 0;
    ++at;
    return byte;
  };
  while (at < file.size() && rows.size() < limit) {
    Row row{at + 2, 0, 0};
    row.runs = formats::rle::ReadRow(next_byte, [&](int, int pixels) { row.pixels += pixels; });
    rows.push_back(row);
  }
  return rows;
}

// The index that stands for a console colour: the converters' colour map,
// read backwards.
int BmpIndexOf(int console_colour) {
  for (int index = 0; index < 16; ++index) {
    if (formats::bmp::kColourMap[index] == console_colour) return index;
  }
  return 0;
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(value & 0xFF);
  out.push_back(value >> 8 & 0xFF);
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// Scaling a picture down to fit a box (never up), keeping the aspect; each
// pixel is the one nearest its centre.
struct Scaling {
  Scaling(std::uint64_t from_width, std::uint64_t from_height, Box box)
      : scales(box.width > 0 && box.height > 0 &&
               (from_width > std::uint64_t(box.width) || from_height > std::uint64_t(box.height))),
        scale(scales ? std::min(double(box.width) / double(from_width),
                                double(box.height) / double(from_height))
                     : 1),
        width(scales ? std::max<std::uint64_t>(1, std::uint64_t(double(from_width) * scale))
                     : from_width),
        height(scales ? std::max<std::uint64_t>(1, std::uint64_t(double(from_height) * scale))
                      : from_height) {}
  // The pixel of a row or a column `extent` long that stands for `at`.
  std::uint64_t From(std::uint64_t at, std::uint64_t extent) const {
    return scales ? std::min(extent - 1, std::uint64_t((double(at) + 0.5) / scale)) : at;
  }
  bool scales;
  double scale;
  std::uint64_t width, height;
};

std::uint32_t BmpRowBytes(std::uint32_t width) {
  return ((width + 1) / 2 + 3) / 4 * 4;
}

// A picture file's bytes one after another from its start, through a
// buffer of its own; past the end (or where the file no longer reaches)
// they are 0, as the viewer reads them.
class InOrder {
 public:
  InOrder(std::uint64_t size, const ReadAt& read) : size_(size), read_(read) {}
  std::uint64_t at() const { return at_; }
  std::uint8_t Next() {
    if (next_ == got_) {
      next_ = got_ = 0;
      if (at_ < size_) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size_ - at_));
        got_ = read_(at_, std::span(block_).first(wanted));
      }
      if (got_ == 0) {
        ++at_;
        return 0;
      }
    }
    ++at_;
    return block_[next_++];
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  std::uint64_t size_, at_ = 0;
  const ReadAt& read_;
  std::array<std::uint8_t, kBlock> block_{};
  std::size_t next_ = 0, got_ = 0;
};

}  // namespace

Pixels ScreenOf(std::span<const std::uint8_t> file) {
  // As the viewer draws it: the first row on the bottom line, each run from
  // where the last ended, nothing past the right edge, bytes past the end 0.
  Pixels screen{formats::screen::kWidth, formats::screen::kHeight, {}};
  screen.colours.assign(std::size_t{formats::screen::kWidth} * formats::screen::kHeight,
                        formats::rle::Black);
  std::size_t at = 0;
  const auto next_byte = [&]() -> std::uint8_t { return at < file.size() ? file[at++] : 0; };
  for (int y = formats::screen::kHeight - 1; y >= 0; --y) {
    std::uint8_t* line = screen.colours.data() + std::size_t(y) * formats::screen::kWidth;
    std::int64_t x = 0;
    formats::rle::ReadRow(next_byte, [&](int colour, int pixels) {
      const std::int64_t end = std::min<std::int64_t>(x + pixels, formats::screen::kWidth);
      if (x < end) std::fill(line + x, line + end, static_cast<std::uint8_t>(colour));
      x += pixels;
    });
  }
  return screen;
}

bool HasWholeRow(std::span<const std::uint8_t> file) {
  for (const Row& row : Rows(file, formats::screen::kHeight)) {
    if (row.runs > 0 && row.at + row.runs <= file.size()) return true;
  }
  return false;
}

Pixels CropToPicture(const Pixels& screen, std::span<const std::uint8_t> file) {
  const auto rows = Rows(file, formats::screen::kHeight);
  int widest = 0;
  for (const Row& row : rows) widest = std::max(widest, row.pixels);
  widest = std::min(widest, formats::screen::kWidth);
  Pixels cropped{widest, static_cast<int>(rows.size()), {}};
  if (widest == 0) return {};
  const int top = formats::screen::kHeight - cropped.height;
  for (int y = 0; y < cropped.height; ++y) {
    const auto from = screen.colours.begin() + (top + y) * screen.width;
    cropped.colours.insert(cropped.colours.end(), from, from + widest);
  }
  return cropped;
}

Pixels FitInto(const Pixels& pixels, Box box) {
  const Scaling scaling(pixels.width, pixels.height, box);
  if (!scaling.scales) return pixels;
  Pixels fitted{static_cast<int>(scaling.width), static_cast<int>(scaling.height), {}};
  for (int y = 0; y < fitted.height; ++y) {
    for (int x = 0; x < fitted.width; ++x) {
      const auto from_x = scaling.From(x, pixels.width), from_y = scaling.From(y, pixels.height);
      fitted.colours.push_back(pixels.colours[from_y * pixels.width + from_x]);
    }
  }
  return fitted;
}

RgbPixels AverageInto(const Pixels& pixels, Box box) {
  const Scaling scaling(pixels.width, pixels.height, box);
  const auto width = static_cast<int>(scaling.width), height = static_cast<int>(scaling.height);
  // Each source pixel counts for the target pixel its centre falls in: at a
  // whole-number scale every target pixel is an equal block of the source.
  std::vector<std::array<double, 4>> sums(std::size_t(width) * height);
  std::array<std::array<double, 3>, 16> colours{};
  for (int i = 0; i < 16; ++i) {
    const formats::palette::Rgb& c = formats::palette::kStandardPalette[i];
    colours[i] = {ToLinear(c.red), ToLinear(c.green), ToLinear(c.blue)};
  }
  for (int y = 0; y < pixels.height; ++y) {
    const int to_y = std::min(height - 1, int((y + 0.5) * scaling.scale));
    for (int x = 0; x < pixels.width; ++x) {
      const int to_x = std::min(width - 1, int((x + 0.5) * scaling.scale));
      auto& sum = sums[std::size_t(to_y) * width + to_x];
      const auto& colour = colours[pixels.colours[std::size_t(y) * pixels.width + x] & 15];
      for (int c = 0; c < 3; ++c) sum[c] += colour[c];
      sum[3] += 1;
    }
  }
  RgbPixels averaged{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
  for (std::size_t i = 0; i < sums.size(); ++i) {
    for (int c = 0; c < 3; ++c) {
      averaged.bytes[i * 3 + c] = SrgbOf(sums[i][3] > 0 ? sums[i][c] / sums[i][3] : 0);
    }
  }
  return averaged;
}

PictureShape MeasurePicture(std::uint64_t size, const ReadAt& read) {
  PictureShape shape;
  InOrder bytes(size, read);
  while (bytes.at() < size) {
    const std::uint64_t row_at = bytes.at();
    std::uint32_t pixels = 0;
    const int runs = formats::rle::ReadRow([&] { return bytes.Next(); },
                                           [&](int, int run_pixels) { pixels += run_pixels; });
    if (shape.height < formats::screen::kHeight && runs > 0 && row_at + 2 + runs <= size) {
      shape.has_whole_row = true;
    }
    shape.width = std::max(shape.width, pixels);
    ++shape.height;
  }
  return shape;
}

PictureShape Fitted(const PictureShape& shape, Box box) {
  const Scaling scaling(shape.width, shape.height, box);
  return {static_cast<std::uint32_t>(scaling.width), scaling.height, shape.has_whole_row};
}

std::uint64_t BmpSize(const PictureShape& shape) {
  if (shape.height > kBmpSizeLimit) return kBmpSizeLimit + 1;  // and no product to wrap
  return formats::bmp::kPixelOffset + std::uint64_t{BmpRowBytes(shape.width)} * shape.height;
}

bool WriteBmp(std::uint64_t size, const ReadAt& read, const PictureShape& shape, Box fit,
              const Sink& sink) {
  const Scaling scaling(shape.width, shape.height, fit);
  const auto width = static_cast<std::uint32_t>(scaling.width);
  const auto height = static_cast<std::uint32_t>(scaling.height);
  const std::uint32_t padded = BmpRowBytes(width);
  std::vector<std::uint8_t> out = {'B', 'M'};
  Put32(out, static_cast<std::uint32_t>(BmpSize({width, height, true})));
  Put32(out, 0);
  Put32(out, formats::bmp::kPixelOffset);  // where the pixels start
  Put32(out, 40);                          // the info header
  Put32(out, width);
  Put32(out, height);
  Put16(out, 1);
  Put16(out, 4);  // bits per pixel
  Put32(out, 0);  // no compression
  Put32(out, padded * height);
  Put32(out, 2835);  // 72 dots per inch
  Put32(out, 2835);
  Put32(out, 16);
  Put32(out, 0);
  for (const formats::palette::Rgb& colour : formats::bmp::kWindowsPalette) {
    out.insert(out.end(), {colour.blue, colour.green, colour.red, 0});
  }
  std::array<std::uint8_t, 16> index_of{};
  for (int colour = 0; colour < 16; ++colour) index_of[colour] = BmpIndexOf(colour);
  std::vector<std::uint32_t> from_x(width);
  for (std::uint32_t x = 0; x < width; ++x) {
    from_x[x] = static_cast<std::uint32_t>(scaling.From(x, shape.width));
  }

  // Both formats keep the bottom row first, so the file's rows are met in
  // the order they are written: each is skipped, or read into `colours`.
  InOrder bytes(size, read);
  std::vector<std::uint8_t> colours(shape.width), row(padded);
  std::uint64_t rows_read = 0;
  constexpr std::size_t kChunk = 256 * 1024;
  for (std::uint32_t written = 0; written < height; ++written) {
    const std::uint64_t wanted =
        shape.height - 1 - scaling.From(height - 1 - written, shape.height);
    for (; rows_read <= wanted; ++rows_read) {
      const bool kept = rows_read == wanted;
      if (kept) std::fill(colours.begin(), colours.end(), formats::rle::Black);
      if (bytes.at() >= size) continue;  // a row the file no longer has
      std::uint32_t x = 0;
      formats::rle::ReadRow(
          [&] { return bytes.Next(); },
          [&](int colour, int pixels) {
            if (!kept) return;
            // A file changed since it was measured is cut to that measure.
            const std::uint32_t end = std::min<std::uint32_t>(x + pixels, shape.width);
            std::fill(colours.begin() + x, colours.begin() + std::max(x, end), colour);
            x = std::max(x, end);
          });
    }
    std::fill(row.begin(), row.end(), 0);
    for (std::uint32_t x = 0; x < width; ++x) {
      row[x / 2] |= index_of[colours[from_x[x]]] << (x % 2 == 0 ? 4 : 0);
    }
    out.insert(out.end(), row.begin(), row.end());
    if (out.size() >= kChunk) {
      if (!sink(out)) return false;
      out.clear();
    }
  }
  return sink(out);
}

}  // namespace tools
