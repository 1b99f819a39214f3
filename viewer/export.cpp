// Decoding through the viewer's own decoder, on a host with no console,
// keyboard or window; PNG through libpng; BMP written by hand (a header and
// rows).
#include "export.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "dos.h"
#include "encoder.h"
#include "graphics.h"
#include "palette.h"
#include "view_decoder.h"

namespace viewer {
namespace {

// A host that only has a screen: the decoder draws on it as on the window.
class OffscreenHost final : public host::Host {
 public:
  bool ConsoleWrite(std::string_view) override { return true; }
  void ConsoleColours(int, int) override {}
  void ConsoleClear() override {}
  void GatherKeys() override {}
  std::optional<std::uint8_t> TakeKey() override { return std::nullopt; }
  bool KeyBuffered() override { return false; }
  bool KeysTyped() override { return false; }
  bool TakeBreak() override { return false; }
  int TerminationSignal() override { return 0; }
  bool InputEnded() override { return true; }
  std::optional<std::uint8_t> ReadStdinChar() override { return std::nullopt; }
  std::int64_t Now() override { return 0; }
  void WaitUntil(std::int64_t, bool) override {}
  host::TimeOfDay LocalTime() override { return {}; }
  void Speaker(double) override {}
  bool OpenDisplay(std::string_view, const host::Palette&) override { return true; }
  void ShowScreen(const host::Screen&, const host::Area&) override {}
  void CloseDisplay() override {}
};

// `pixels` is the sum of the run lengths, not clipped to the screen, so callers that care about
// 640 pixels clamp it themselves.
struct Row {
  std::size_t at;  // first run byte
  int runs;
  int pixels;
};

// The file's rows as the viewer reads them: bytes past the end are 0.
std::vector<Row> Rows(std::span<const std::uint8_t> file, std::size_t limit) {
  const auto byte = [&](std::size_t at) -> int { return at < file.size() ? file[at] : 0; };
  std::vector<Row> rows;
  std::size_t at = 0;
  // A row starts as long as one byte is left, so a single stray byte at the end still counts as a
  // row, with its missing second byte read as 0.
  while (at < file.size() && rows.size() < limit) {
    // The run count is stored high byte first: the bytes 01 02 mean 258 runs.
    Row row{at + 2, byte(at) * 256 + byte(at + 1), 0};
    // The high four bits of a run byte hold its length less one: 0x3A is 4 pixels. A run past the
    // end reads as 0 and so still adds 1 pixel.
    for (int run = 0; run < row.runs; ++run) row.pixels += (byte(row.at + run) >> 4) + 1;
    rows.push_back(row);
    // The next row begins right after the last run. A row of no runs still moves on by its two
    // count bytes, so the loop ends on every input.
    at = row.at + row.runs;
  }
  return rows;
}

// The standard Windows 16-colour palette, in its index order.
// clang-format off
constexpr host::Palette kWindowsPalette = {{
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
    {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
}};
// clang-format on

// The index that stands for a console colour: the converters' colour map,
// read backwards.
int BmpIndexOf(int console_colour) {
  for (int index = 0; index < 16; ++index) {
    if (convert::kBmpColourMap[index] == console_colour) return index;
  }
  // A colour the map doesn't contain falls back to index 0.
  return 0;
}

// BMP numbers are stored low byte first: 0x1234 goes out as 34 12. Put32 builds on this by sending
// its low half first.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(value & 0xFF);
  out.push_back(value >> 8 & 0xFF);
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

Pixels ScreenOf(std::span<const std::uint8_t> file) {
  OffscreenHost offscreen;
  Pixels screen{host::kScreenWidth, host::kScreenHeight, {}};
  // The decoder runs as the body of a DOS program on the offscreen host, and the lambda fills
  // `screen` by reference.
  dos::RunProgram(offscreen, "bmn2png", {"bmn2png"}, [&] {
    // A fresh program's screen is black; the decoder draws on it directly.
    std::size_t offset = 0;
    DrawImage(file.size(), [&](std::span<std::uint8_t> chunk) {
      // DrawImage is told the file's size and asks for no more than what is left of it, so
      // `offset` plus the chunk stays within the file. An empty file brings no call here.
      std::memcpy(chunk.data(), file.data() + offset, chunk.size());
      offset += chunk.size();
    });
    const host::Screen& pixels = gfx::ScreenPixels();
    screen.colours.assign(pixels.begin(), pixels.end());
  });
  return screen;
}

bool HasWholeRow(std::span<const std::uint8_t> file) {
  for (const Row& row : Rows(file, host::kScreenHeight)) {
    // `row.at + row.runs` is one past the row's last run byte, so a file ending exactly there
    // passes: 00 01 3A gives 2 + 1 <= 3.
    if (row.runs > 0 && row.at + row.runs <= file.size()) return true;
  }
  return false;
}

Pixels CropToPicture(const Pixels& screen, std::span<const std::uint8_t> file) {
  const auto rows = Rows(file, host::kScreenHeight);
  int widest = 0;
  for (const Row& row : rows) widest = std::max(widest, row.pixels);
  // Runs past the right edge were never drawn, so a wider row can't give more columns than the
  // screen has.
  widest = std::min(widest, host::kScreenWidth);
  Pixels cropped{widest, static_cast<int>(rows.size()), {}};
  // Without rows, or with rows that have no runs, the result is 0 x 0 rather than a height with no
  // pixels.
  if (widest == 0) return {};
  const int top = host::kScreenHeight - cropped.height;
  for (int y = 0; y < cropped.height; ++y) {
    const auto from = screen.colours.begin() + (top + y) * screen.width;
    cropped.colours.insert(cropped.colours.end(), from, from + widest);
  }
  return cropped;
}

Pixels PictureOf(std::span<const std::uint8_t> file) {
  // No row limit here, unlike the screen functions: rows above the 480th are kept too.
  const auto rows = Rows(file, SIZE_MAX);
  int widest = 0;
  for (const Row& row : rows) widest = std::max(widest, row.pixels);
  Pixels picture{widest, static_cast<int>(rows.size()), {}};
  picture.colours.assign(std::size_t(widest) * rows.size(), 0);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::size_t y = rows.size() - 1 - r;  // the first row is the bottom one
    int x = 0;
    for (int run = 0; run < rows[r].runs; ++run) {
      const std::size_t at = rows[r].at + run;
      // Bytes past the end must read as 0 just as in Rows: `widest` was measured by that rule, and
      // it keeps `x` within the row.
      const std::uint8_t byte = at < file.size() ? file[at] : 0;
      // The low four bits are the colour: 0x3A writes colour 10 four times.
      for (int i = 0; i < (byte >> 4) + 1; ++i) picture.colours[y * widest + x++] = byte & 15;
    }
  }
  return picture;
}

Pixels FitInto(const Pixels& pixels, int size) {
  if (pixels.width <= size && pixels.height <= size) return pixels;
  // The smaller ratio makes both sides fit: 640 x 480 into 320 gives min(0.5, 0.667), so 320 x
  // 240.
  const double scale = std::min(double(size) / pixels.width, double(size) / pixels.height);
  // A very thin picture would round down to nothing, so each side keeps at least one pixel.
  Pixels fitted{
      std::max(1, int(pixels.width * scale)), std::max(1, int(pixels.height * scale)), {}};
  for (int y = 0; y < fitted.height; ++y) {
    for (int x = 0; x < fitted.width; ++x) {
      // The centre of each target pixel picks one source pixel: at scale 0.5, column 0 takes
      // column 1 and column 319 takes 639. Values are colour indices, so they are copied and never
      // averaged. The min keeps rounding from stepping past the edge.
      const int from_x = std::min(pixels.width - 1, int((x + 0.5) / scale));
      const int from_y = std::min(pixels.height - 1, int((y + 0.5) / scale));
      fitted.colours.push_back(pixels.colours[from_y * pixels.width + from_x]);
    }
  }
  return fitted;
}

std::vector<std::uint8_t> EncodePng(const Pixels& pixels) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, so a failure in any later call ends
  // here and gives an empty vector.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        // The pointer is the `&out` given to png_set_write_fn, so the PNG gathers in memory piece
        // by piece.
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + length);
      },
      nullptr);
  png_set_IHDR(png, info, pixels.width, pixels.height, 4, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[16];
  // The palette follows the console colour order, so pixel values go into the PNG as they are,
  // without a mapping like EncodeBmp's.
  for (int i = 0; i < 16; ++i) {
    colours[i] = {gfx::kStandardPalette[i].red, gfx::kStandardPalette[i].green,
                  gfx::kStandardPalette[i].blue};
  }
  png_set_PLTE(png, info, colours, 16);
  png_write_info(png, info);
  // The rows hold one byte per pixel while the image has 4 bits per pixel; this makes libpng pack
  // them.
  png_set_packing(png);
  for (int y = 0; y < pixels.height; ++y) {
    png_write_row(png,
                  const_cast<png_bytep>(pixels.colours.data() + std::size_t(y) * pixels.width));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<std::uint8_t> EncodeBmp(const Pixels& pixels) {
  const std::uint32_t row_bytes = (pixels.width + 1) / 2;
  // Rows are rounded up to four bytes: 9 pixels take 5 bytes and are stored as 8.
  const std::uint32_t padded = (row_bytes + 3) / 4 * 4;
  std::vector<std::uint8_t> out = {'B', 'M'};
  Put32(out, convert::kBmpPixelOffset + padded * pixels.height);  // file size
  Put32(out, 0);
  Put32(out, convert::kBmpPixelOffset);  // where the pixels start
  Put32(out, 40);                        // the info header
  Put32(out, pixels.width);
  // A positive height means the rows are stored bottom up, which the loop below has to match.
  Put32(out, pixels.height);
  Put16(out, 1);
  Put16(out, 4);  // bits per pixel
  Put32(out, 0);  // no compression
  Put32(out, padded * pixels.height);
  Put32(out, 2835);  // 72 dots per inch
  Put32(out, 2835);
  // The colour count must agree with the table written below: 14 + 40 + 16 * 4 = 118 bytes go out
  // before the first pixel.
  Put32(out, 16);
  Put32(out, 0);
  for (const host::Rgb& colour : kWindowsPalette) {
    // BMP colour entries are blue, green, red and a zero byte.
    out.insert(out.end(), {colour.blue, colour.green, colour.red, 0});
  }
  for (int y = pixels.height - 1; y >= 0; --y) {  // bottom row first
    std::vector<std::uint8_t> row(padded, 0);
    for (int x = 0; x < pixels.width; ++x) {
      const int index = BmpIndexOf(pixels.colours[std::size_t(y) * pixels.width + x]);
      // The left pixel of a pair takes the high four bits: indices 9 and 4 make 0x94. An odd last
      // pixel leaves the low half 0.
      row[x / 2] |= x % 2 == 0 ? index << 4 : index;
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace viewer
