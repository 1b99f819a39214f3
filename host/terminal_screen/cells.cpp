// Cells through libchafa, loaded when the terminal screen first needs it.
#include "host/terminal_screen/cells.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "host/runtime_library.h"

namespace host::terminal_screen {

struct CellPicture::Chafa {
  RuntimeLibrary library{"libchafa.so.0"};
#define TAKE_CHAFA(name) \
  decltype(&chafa_##name) name = library.Get<decltype(&chafa_##name)>("chafa_" #name)
  TAKE_CHAFA(symbol_map_new);
  TAKE_CHAFA(symbol_map_add_by_range);
  TAKE_CHAFA(symbol_map_unref);
  TAKE_CHAFA(canvas_config_new);
  TAKE_CHAFA(canvas_config_set_geometry);
  TAKE_CHAFA(canvas_config_set_canvas_mode);
  TAKE_CHAFA(canvas_config_set_color_space);
  TAKE_CHAFA(canvas_config_set_color_extractor);
  TAKE_CHAFA(canvas_config_set_dither_mode);
  TAKE_CHAFA(canvas_config_set_preprocessing_enabled);
  TAKE_CHAFA(canvas_config_set_symbol_map);
  TAKE_CHAFA(canvas_config_unref);
  TAKE_CHAFA(canvas_new);
  TAKE_CHAFA(canvas_unref);
  TAKE_CHAFA(canvas_draw_all_pixels);
  TAKE_CHAFA(canvas_get_char_at);
  TAKE_CHAFA(canvas_get_colors_at);
  TAKE_CHAFA(canvas_get_raw_colors_at);
#undef TAKE_CHAFA
  ChafaCanvas* canvas = nullptr;

  ~Chafa() {
    if (canvas != nullptr) canvas_unref(canvas);
  }
};

CellColours CellColoursOfTerminal() {
  const char* colour_term = std::getenv("COLORTERM");
  const std::string_view depth = colour_term != nullptr ? colour_term : "";
  if (depth == "truecolor" || depth == "24bit") return CellColours::kTrue;
  const char* term = std::getenv("TERM");
  const std::string_view name = term != nullptr ? term : "";
  // GNU screen's own TERM (not its -256color one) passes the 16 colours
  // alone, and turns the 256 into wrong ones; tmux, which some set to give
  // the same TERM, passes all 256.
  const bool gnu_screen = name == "screen" && std::getenv("TMUX") == nullptr;
  if (name == "linux" || name.substr(0, 6) == "linux-" || name == "vt100" || name == "vt220" ||
      gnu_screen) {
    return CellColours::k16;
  }
  return CellColours::k256;
}

CellPicture::CellPicture() = default;
CellPicture::~CellPicture() = default;

bool CellPicture::Open(int columns, int rows, CellColours colours) {
  auto chafa = std::make_unique<Chafa>();
  if (!chafa->library.loaded()) return false;
  ChafaSymbolMap* symbols = chafa->symbol_map_new();
  chafa->symbol_map_add_by_range(symbols, 0x2580, 0x2580);  // the upper half block alone
  ChafaCanvasConfig* config = chafa->canvas_config_new();
  chafa->canvas_config_set_geometry(config, columns, rows);
  // 240 rather than 256: the first 16 are the terminal's own, themed colours.
  chafa->canvas_config_set_canvas_mode(
      config, colours == CellColours::kTrue  ? CHAFA_CANVAS_MODE_TRUECOLOR
              : colours == CellColours::k256 ? CHAFA_CANVAS_MODE_INDEXED_240
                                             : CHAFA_CANVAS_MODE_INDEXED_16_8);
  chafa->canvas_config_set_color_space(
      config, colours == CellColours::kTrue ? CHAFA_COLOR_SPACE_RGB : CHAFA_COLOR_SPACE_DIN99D);
  chafa->canvas_config_set_color_extractor(config, CHAFA_COLOR_EXTRACTOR_AVERAGE);
  chafa->canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa->canvas_config_set_preprocessing_enabled(config, FALSE);  // the colours as they are
  chafa->canvas_config_set_symbol_map(config, symbols);
  chafa->canvas = chafa->canvas_new(config);
  chafa->canvas_config_unref(config);
  chafa->symbol_map_unref(symbols);
  if (chafa->canvas == nullptr) return false;
  chafa_ = std::move(chafa);
  columns_ = columns;
  rows_ = rows;
  colours_ = colours;
  return true;
}

void CellPicture::Draw(const std::vector<std::uint8_t>& rgb) {
  chafa_->canvas_draw_all_pixels(chafa_->canvas, CHAFA_PIXEL_RGB8, rgb.data(), kScreenWidth,
                                 kScreenHeight, kScreenWidth * 3);
}

Cell CellPicture::At(int column, int row) const {
  Cell cell;
  cell.symbol = chafa_->canvas_get_char_at(chafa_->canvas, column, row);
  if (colours_ == CellColours::kTrue) {
    chafa_->canvas_get_colors_at(chafa_->canvas, column, row, &cell.foreground, &cell.background);
  } else {
    chafa_->canvas_get_raw_colors_at(chafa_->canvas, column, row, &cell.foreground,
                                     &cell.background);
  }
  return cell;
}

Cell SixteenColourCell(const ScreenPixels& shown, int column, int row, int columns, int rows) {
  const auto colour_of = [&](int top, int bottom) {
    const int left = column * kScreenWidth / columns;
    const int right = std::max(left + 1, (column + 1) * kScreenWidth / columns);
    std::array<int, 16> counts{};
    for (int y = top; y < std::max(top + 1, bottom); ++y) {
      for (int x = left; x < right; ++x) ++counts[shown[std::size_t(y) * kScreenWidth + x] & 15];
    }
    const int most =
        static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
    return (most & 8) + kAnsiColour[most & 7];  // bright from 8 up
  };
  const int halves = 2 * rows;
  const int upper =
      colour_of(2 * row * kScreenHeight / halves, (2 * row + 1) * kScreenHeight / halves);
  const int lower =
      colour_of((2 * row + 1) * kScreenHeight / halves, (2 * row + 2) * kScreenHeight / halves);
  // A background is one of the 8 dark colours: a bright half is the
  // foreground, drawn by the block that covers it.
  if (upper == lower) return {U'\u2588', upper, -1};              // full block
  if (lower >= 8 && upper < 8) return {U'\u2584', lower, upper};  // lower half block
  return {U'\u2580', upper, lower & 7};                           // upper half block
}

std::string CellColourParameters(const Cell& cell, CellColours colours) {
  std::string out;
  const auto one = [&](int colour, bool foreground) {
    if (!out.empty()) out += ';';
    if (colour < 0) {
      out += foreground ? "39" : "49";
    } else if (colours == CellColours::kTrue) {
      out += (foreground ? "38;2;" : "48;2;") + std::to_string(colour >> 16 & 255) + ";" +
             std::to_string(colour >> 8 & 255) + ";" + std::to_string(colour & 255);
    } else if (colours == CellColours::k256) {
      out += (foreground ? "38;5;" : "48;5;") + std::to_string(colour);
    } else {
      const int base = foreground ? (colour >= 8 ? 90 : 30) : 40;
      out += std::to_string(base + (colour & 7));
    }
  };
  one(cell.foreground, true);
  one(cell.background, false);
  return out;
}

}  // namespace host::terminal_screen
