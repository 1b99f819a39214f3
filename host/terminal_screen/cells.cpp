// Cells: each half's colour from the screen's pixels it covers, and the
// bytes that show them.
#include "host/terminal_screen/cells.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "formats/palette.h"
#include "host/terminal_screen/light.h"

namespace host::terminal_screen {
namespace {

constexpr int kUnknown = -2;  // a cell whose look the terminal is not known to have

// xterm's colours 16 to 255: a 6 x 6 x 6 cube and 24 greys (the first 16
// are the terminal's own, themed colours, and are not chosen here).
std::uint32_t Xterm256(int index) {
  if (index >= 232) {
    const std::uint32_t grey = 8 + 10 * (index - 232);
    return grey << 16 | grey << 8 | grey;
  }
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int i = index - 16;
  return std::uint32_t(kLevels[i / 36]) << 16 | kLevels[i / 6 % 6] << 8 | kLevels[i % 6];
}

// The terminal colour nearest to `rgb`: of xterm's 240, or of the 16 ANSI
// colours as the screen's own 16 are.
int Nearest(std::uint32_t rgb, CellColours colours) {
  static const auto xterm = [] {
    std::array<std::array<float, 3>, 240> labs{};
    for (int i = 0; i < 240; ++i) labs[i] = LabOfPacked(Xterm256(16 + i));
    return labs;
  }();
  static const auto sixteen = [] {
    std::array<std::array<float, 3>, 16> labs{};
    for (int i = 0; i < 16; ++i) {
      const formats::palette::Rgb& c = formats::palette::kStandardPalette[i];
      labs[i] = LabOfPacked(std::uint32_t(c.red) << 16 | c.green << 8 | c.blue);
    }
    return labs;
  }();
  const auto want = LabOfPacked(rgb);
  const auto distance = [&](const std::array<float, 3>& lab) { return Distance(lab, want); };
  if (colours == CellColours::k256) {
    const auto best = std::min_element(xterm.begin(), xterm.end(),
                                       [&](auto& a, auto& b) { return distance(a) < distance(b); });
    return 16 + static_cast<int>(best - xterm.begin());
  }
  const auto best = std::min_element(sixteen.begin(), sixteen.end(),
                                     [&](auto& a, auto& b) { return distance(a) < distance(b); });
  const int colour = static_cast<int>(best - sixteen.begin());
  return (colour & 8) + kAnsiColour[colour & 7];
}

std::string_view Symbol(char32_t symbol, bool utf8) {
  switch (symbol) {
    case U'\u2580':
      return utf8 ? "\xe2\x96\x80" : "\xdf";
    case U'\u2584':
      return utf8 ? "\xe2\x96\x84" : "\xdc";
    case U'\u2588':
      return utf8 ? "\xe2\x96\x88" : "\xdb";
    default:
      return " ";
  }
}

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

}  // namespace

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

CellGrid::CellGrid(int columns, int rows, CellColours colours, const Palette& palette)
    : columns_(columns),
      rows_(rows),
      colours_(colours),
      cells_(static_cast<std::size_t>(columns) * rows) {
  const auto same = [](const Rgb& a, const Rgb& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
  };
  commonest_ =
      colours == CellColours::k16 &&
      std::equal(palette.begin(), palette.end(), formats::palette::kStandardPalette.begin(), same);
  for (int i = 0; i < 16; ++i) {
    linear_[i][0] = Linear(palette[i].red);
    linear_[i][1] = Linear(palette[i].green);
    linear_[i][2] = Linear(palette[i].blue);
    const std::uint32_t rgb =
        std::uint32_t(palette[i].red) << 16 | palette[i].green << 8 | palette[i].blue;
    alone_[i] = colours == CellColours::kTrue ? static_cast<int>(rgb)
                : commonest_                  ? (i & 8) + kAnsiColour[i & 7]
                                              : Nearest(rgb, colours);
  }
  // Each half covers at least one pixel: the grid is never finer than the
  // screen (half as many rows as pixels).
  for (int column = 0; column <= columns; ++column) {
    lefts_.push_back(std::min(column * kScreenWidth / columns, kScreenWidth));
  }
  for (int half = 0; half <= 2 * rows; ++half) {
    tops_.push_back(std::min(half * kScreenHeight / (2 * rows), kScreenHeight));
  }
}

int CellGrid::ColourOf(const int (&counts)[16]) {
  if (commonest_) {
    // Of the terminal's own 16, the one the half shows most: an area of
    // one colour stays one colour.
    const int most = static_cast<int>(std::max_element(counts, counts + 16) - counts);
    return alone_[most];
  }
  int total = 0, only = -1;
  for (int i = 0; i < 16; ++i) {
    if (counts[i] == 0) continue;
    only = total == 0 ? i : -1;
    total += counts[i];
  }
  if (only >= 0) return alone_[only];
  // Mixed: the pixels' average in linear light, as the eye sees them from
  // afar.
  float sum[3] = {0, 0, 0};
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c) sum[c] += counts[i] * linear_[i][c];
  }
  const std::uint32_t rgb = std::uint32_t(Encoded(sum[0] / total)) << 16 |
                            Encoded(sum[1] / total) << 8 | Encoded(sum[2] / total);
  if (colours_ == CellColours::kTrue) return static_cast<int>(rgb);
  const auto found = mixed_.find(rgb);
  if (found != mixed_.end()) return found->second;
  return mixed_[rgb] = Nearest(rgb, colours_);
}

void CellGrid::Update(const ScreenPixels& shown, const Area& changed) {
  // The cells whose pixels meet the area (the columns and half rows
  // around it, found from where each begins).
  const auto first = [](const std::vector<int>& starts, int pixel) {
    return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), pixel) -
                            starts.begin()) -
           1;
  };
  const int column_from = std::max(0, first(lefts_, changed.left));
  const int column_to = std::min(columns_ - 1, first(lefts_, changed.right));
  const int row_from = std::max(0, first(tops_, changed.top) / 2);
  const int row_to = std::min(rows_ - 1, first(tops_, changed.bottom) / 2);
  for (int row = row_from; row <= row_to; ++row) {
    for (int column = column_from; column <= column_to; ++column) {
      const int left = lefts_[column], right = std::max(left + 1, lefts_[column + 1]);
      int halves[2];
      for (int half = 0; half < 2; ++half) {
        const int top = tops_[2 * row + half];
        const int bottom = std::max(top + 1, tops_[2 * row + half + 1]);
        int counts[16] = {};
        for (int y = top; y < bottom; ++y) {
          const std::uint8_t* pixel = &shown[static_cast<std::size_t>(y) * kScreenWidth + left];
          for (int x = left; x < right; ++x) ++counts[*pixel++ & 15];
        }
        halves[half] = ColourOf(counts);
      }
      cells_[static_cast<std::size_t>(row) * columns_ + column] = {halves[0], halves[1]};
    }
  }
}

void CellWriter::Cleared(int columns, int rows) {
  // A clear leaves every cell black, as the screen's black cells are.
  const int black = colours_ == CellColours::k256 ? 16 : 0;
  shown_.assign(static_cast<std::size_t>(columns) * rows, Cell{black, black});
  columns_ = columns;
  foreground_ = -1;
  background_ = black;
}

std::string CellWriter::Background() const {
  return colours_ == CellColours::k16    ? "\x1b[0;40m"
         : colours_ == CellColours::k256 ? "\x1b[0;48;5;16m"
                                         : "\x1b[0;48;2;0;0;0m";
}

std::string CellWriter::Parameters(int colour, bool foreground) const {
  if (colours_ == CellColours::kTrue) {
    return (foreground ? "38;2;" : "48;2;") + std::to_string(colour >> 16 & 255) + ";" +
           std::to_string(colour >> 8 & 255) + ";" + std::to_string(colour & 255);
  }
  if (colours_ == CellColours::k256) {
    return (foreground ? "38;5;" : "48;5;") + std::to_string(colour);
  }
  return std::to_string((foreground ? (colour >= 8 ? 90 : 30) : 40) + (colour & 7));
}

std::string CellWriter::Write(const CellGrid& grid, int top, int left) {
  if (grid.columns() != columns_ ||
      shown_.size() != static_cast<std::size_t>(grid.columns()) * grid.rows()) {
    shown_.assign(static_cast<std::size_t>(grid.columns()) * grid.rows(), Cell{kUnknown, kUnknown});
    columns_ = grid.columns();
    foreground_ = background_ = kUnknown;
  }
  // A background can only be dark in 16 colours.
  const auto may_be_background = [&](int colour) {
    return colours_ != CellColours::k16 || colour < 8;
  };
  std::string out;
  int at_row = -1, at_column = -1;  // where the cursor is, once known
  for (int row = 0; row < grid.rows(); ++row) {
    for (int column = 0; column < grid.columns(); ++column) {
      const Cell& cell = grid.At(column, row);
      Cell& was = shown_[static_cast<std::size_t>(row) * columns_ + column];
      if (cell == was) continue;
      was = cell;
      if (row != at_row) {
        out += CursorTo(top + row, left + column);
      } else if (column != at_column) {
        out += "\x1b[" + std::to_string(column - at_column) + "C";
      }
      at_row = row;
      at_column = column + 1;
      // The ways to draw the cell, and the one that sends least: a space
      // or a full block for one colour, the upper or lower half block
      // for two, with the colours the terminal has now kept where they
      // fit.
      struct Way {
        char32_t symbol;
        int foreground, background;  // kUnknown: either
      };
      Way ways[2];
      int count = 0;
      if (cell.upper == cell.lower) {
        if (may_be_background(cell.upper)) ways[count++] = {U' ', kUnknown, cell.upper};
        ways[count++] = {U'\u2588', cell.upper, kUnknown};
      } else {
        if (may_be_background(cell.lower)) ways[count++] = {U'\u2580', cell.upper, cell.lower};
        if (may_be_background(cell.upper)) ways[count++] = {U'\u2584', cell.lower, cell.upper};
        // Two bright colours: the lower shown in its dark form.
        if (count == 0) ways[count++] = {U'\u2580', cell.upper, cell.lower & 7};
      }
      std::string best;
      int best_foreground = foreground_, best_background = background_;
      for (int i = 0; i < count; ++i) {
        const Way& way = ways[i];
        std::string parameters;
        if (way.foreground != kUnknown && way.foreground != foreground_) {
          parameters = Parameters(way.foreground, true);
        }
        if (way.background != kUnknown && way.background != background_) {
          parameters += (parameters.empty() ? "" : ";") + Parameters(way.background, false);
        }
        std::string bytes = parameters.empty() ? "" : "\x1b[" + parameters + "m";
        bytes += Symbol(way.symbol, utf8_);
        if (i == 0 || bytes.size() < best.size()) {
          best = std::move(bytes);
          best_foreground = way.foreground != kUnknown ? way.foreground : foreground_;
          best_background = way.background != kUnknown ? way.background : background_;
        }
      }
      out += best;
      foreground_ = best_foreground;
      background_ = best_background;
    }
  }
  return out;
}

}  // namespace host::terminal_screen
