// Renders the built-in pictures for people to look at: a contact sheet of
// every frame (each band drawn over the full picture it repaints) and the
// screen after a dozen moments of the script, as indexed PNG files.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "player/draw_sprite.h"
#include "player/frame_geometry.h"
#include "player/frames.h"
#include "player/script.h"
#include "tools/export.h"

namespace {

struct Image {
  int width, height;
  std::vector<std::uint8_t> pixels;  // colour numbers
  Image(int w, int h, std::uint8_t fill = 0) : width(w), height(h), pixels(w * h, fill) {}
  void Dot(int x, int y, int colour) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[y * width + x] = colour;
  }
};

// The player's own drawing (its catalogue and DrawRows), with a pen that
// draws on an image instead of the screen.
struct ImagePen {
  Image& image;
  int colour = 0, x = 0, y = 0;
  void SetColour(int new_colour) { colour = new_colour; }
  void MoveTo(int to_x, int to_y) { x = to_x, y = to_y; }
  void LineTo(int to_x, int) {  // the pictures' runs are all horizontal
    for (int column = x; column <= to_x; ++column) image.Dot(column, y, colour);
  }
};

void Draw(Image& image, int frame, int left, int bottom) {
  const player::CatalogueEntry& entry = player::kFrameCatalogue[frame];
  ImagePen pen{image};
  player::DrawRows(player::ImageByte, pen, entry.offset, entry.height, left, bottom, entry.cut_off);
}

void Place(Image& image, int frame, int x, int y) {
  const player::CatalogueEntry& entry = player::kFrameCatalogue[frame];
  if (entry.x != player::kCaller) x = entry.x, y = entry.y;
  if (entry.black_line_first) {
    for (int column = 608; column <= 613; ++column) image.Dot(column, 82, 0);
  }
  Draw(image, frame, x, y);
}

// Digits 3 x 5, for the frame numbers on the contact sheet.
void Number(Image& image, int number, int left, int top) {
  static const char* kDigits[10] = {"111101101101111", "010110010010111", "111001111100111",
                                    "111001111001111", "101101111001001", "111100111001111",
                                    "111100111101111", "111001001001001", "111101111101111",
                                    "111101111001111"};
  const std::string text = std::to_string(number);
  for (std::size_t i = 0; i < text.size(); ++i)
    for (int p = 0; p < 15; ++p)
      if (kDigits[text[i] - '0'][p] == '1')
        for (int s = 0; s < 4; ++s)
          image.Dot(left + i * 8 + p % 3 * 2 + s % 2, top + p / 3 * 2 + s / 2, 15);
}

bool WritePng(const Image& image, int scale, const std::string& name) {
  tools::Pixels pixels{image.width * scale, image.height * scale, {}};
  for (int y = 0; y < pixels.height; ++y)
    for (int x = 0; x < pixels.width; ++x)
      pixels.colours.push_back(image.pixels[(y / scale) * image.width + x / scale]);
  const auto png = tools::EncodePng(pixels);
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return !png.empty() && static_cast<bool>(out);
}

// The full picture a band frame repaints.
int BaseOf(int frame) {
  if (frame >= 18 && frame <= 25) return 23;
  if (frame >= 48 && frame <= 53) return 47;
  if (frame >= 27 && frame <= 43) return 26;
  if (frame >= 55 && frame <= 58) return 54;
  if (frame >= 60 && frame <= 75) return 59;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  // Contact sheet: 8 cells a row, each 120 x 170 at scale 2 (113 x 150 scenes).
  constexpr int kCellWidth = 120, kCellHeight = 168, kColumns = 8;
  const int cells = static_cast<int>(player::kFrameGeometry.size());
  Image sheet(kCellWidth * kColumns, kCellHeight * ((cells + kColumns - 1) / kColumns), 8);
  for (int i = 0; i < cells; ++i) {
    const player::FrameGeometry& geometry = player::kFrameGeometry[i];
    const int cell_x = i % kColumns * kCellWidth, cell_y = i / kColumns * kCellHeight;
    Image cell(113, 150, 0);
    const bool fixed = geometry.x != player::kCaller;
    if (fixed) {
      // The scene's own coordinates: its left edge is 527, its top line 0 or 340.
      const int top = geometry.y >= 340 ? 340 : 0;
      Image screen(640, 480, 0);
      if (BaseOf(geometry.frame) != 0) Place(screen, BaseOf(geometry.frame), 0, 0);
      // After the jaws have shut: the lips are licked and the end written.
      if (geometry.frame >= 64) Place(screen, 63, 0, 0);
      Place(screen, geometry.frame, 0, 0);
      for (int y = 0; y < 150 && top + y < 480; ++y)
        for (int x = 0; x < 113; ++x) cell.Dot(x, y, screen.pixels[(top + y) * 640 + 527 + x]);
    } else {
      Image backdrop(113, 150, geometry.cut_off == player::kSeeThrough ? 7 : 0);
      Draw(backdrop, geometry.frame, 4, geometry.height + 3);
      cell = backdrop;
    }
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 113; ++x)
        sheet.Dot(cell_x + 3 + x, cell_y + 3 + y, cell.pixels[y * 113 + x]);
    Number(sheet, geometry.frame, cell_x + 4, cell_y + 155);
  }
  if (!WritePng(sheet, 2, folder + "/frames.png")) return 1;

  // The screen after some of the script's steps.
  const std::vector<int> moments = {8, 13, 15, 17, 22, 33, 49, 56, 60, 66, 68, 77, 80, 84, 92};
  Image screen(640, 480, 0);
  std::size_t next = 0;
  Image screens(640 * 3, 480 * ((moments.size() + 2) / 3), 8);
  for (int step = 1; step <= static_cast<int>(player::kScript.size()); ++step) {
    const player::Step& s = player::kScript[step - 1];
    Place(screen, s.frame, s.x, s.y);
    if (next < moments.size() && moments[next] == step) {
      const int left = next % 3 * 640, top = next / 3 * 480;
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) screens.Dot(left + x, top + y, screen.pixels[y * 640 + x]);
      Number(screens, step, left + 6, top + 6);
      ++next;
    }
  }
  return WritePng(screens, 1, folder + "/screens.png") ? 0 : 1;
}
