// The terminal screen: what terminals say when asked, how the screen is
// placed on them, and what is sent, decoded as the terminal decodes it.
#include "host/terminal_screen/terminal_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/palette.h"
#include "formats/row_rle.h"
#include "tests/kit/fixtures.h"
#include "tests/kit/terminal_pictures.h"

namespace {

using namespace host::terminal_screen;
using host::kScreenHeight;
using host::kScreenWidth;

// Replies as the terminals gave them (xterm 379 as -ti vt340, kitty 0.26.5
// in a 1000 x 700 window), and as tmux and the Linux console answer.
const std::vector<std::string> kXtermVt340 = {"\x1b[?2;0;660;520S", "\x1bP>|XTerm(379)\x1b\\",
                                              "\x1b[?63;1;2;4;6;9;15;16;22;28c"};
const std::vector<std::string> kKitty = {"\x1b_Gi=31;OK\x1b\\", "\x1b[4;700;999t", "\x1b[6;20;9t",
                                         "\x1bP>|kitty(0.26.5)\x1b\\", "\x1b[?62;c"};
const std::vector<std::string> kTmux = {"\x1bP>|tmux 3.3a\x1b\\", "\x1b[?1;2c"};
const std::vector<std::string> kLinuxConsole = {"\x1b[?6c"};

TEST(TerminalAnswers, WhatEachTerminalSays) {
  const Answers xterm = ReadAnswers(kXtermVt340);
  EXPECT_TRUE(xterm.answered && xterm.sixel && !xterm.kitty);
  EXPECT_EQ(xterm.sixel_width, 660);
  EXPECT_EQ(xterm.sixel_height, 520);
  EXPECT_EQ(xterm.name, "XTerm(379)");
  EXPECT_EQ(xterm.width, 0);  // no window report: xterm refuses it by default

  const Answers kitty = ReadAnswers(kKitty);
  EXPECT_TRUE(kitty.answered && kitty.kitty && !kitty.sixel);
  EXPECT_EQ(kitty.width, 999);
  EXPECT_EQ(kitty.height, 700);
  EXPECT_EQ(kitty.cell_width, 9);
  EXPECT_EQ(kitty.cell_height, 20);
  EXPECT_EQ(kitty.name, "kitty(0.26.5)");

  for (const auto& replies : {kTmux, kLinuxConsole}) {
    const Answers plain = ReadAnswers(replies);
    EXPECT_TRUE(plain.answered);
    EXPECT_FALSE(plain.kitty || plain.sixel);  // a VT100's "2" is no sixel
  }
  EXPECT_FALSE(ReadAnswers({"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\", "\x1b[?62;c"}).kitty);
}

TEST(TerminalAnswers, RepliesAreToldFromKeys) {
  const struct {
    std::string bytes;
    std::size_t length;
  } cases[] = {
      {"\x1b[?62;4c"
       "x",
       8},
      {"\x1b[4;600;800t", 12},
      {"\x1b_Gi=31;OK\x1b\\", 12},
      {"\x1bP>|kitty\x1b\\", 11},
      {"\x1b[A", 0},
      {"\x1b[1;2S", 0},  // Shift+F4
      {"\x1b[15~", 0},
      {"a", 0},
      {"\x1b", std::string::npos},
      {"\x1b_Gi=31;O", std::string::npos},
      {"\x1b[?62;", std::string::npos},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplyLength(c.bytes), c.length) << c.bytes.substr(1);
}

TEST(TerminalLayout, PicturesAtAWholeScaleOrSmallerElseCells) {
  const struct {
    const char* what;
    std::vector<std::string> replies;
    TerminalSize size;
    Kind kind;
    int scale, column, row;
    int width = 0;  // of a picture, in the terminal's pixels
  } cases[] = {
      // xterm tells its pixels through the terminal's driver only
      {"xterm, 110 x 40 cells of 6 x 13", kXtermVt340, {40, 110, 660, 520}, Kind::kSixel, 1, 1, 1},
      {"xterm whose largest sixel is smaller than the screen",
       {"\x1b[?2;0;600;400S", "\x1b[?63;4c"},
       {40, 110, 660, 520},
       Kind::kSixel,
       0,
       10,
       4,
       533},
      {"xterm -ti vt340, 80 x 24 cells (484 x 316)",
       kXtermVt340,
       {24, 80, 484, 316},
       Kind::kSixel,
       0,
       6,
       0,
       404},
      {"kitty, from its own reports", kKitty, {35, 111, 0, 0}, Kind::kKitty, 1, 19, 5},
      {"kitty, 1400 x 1000", kKitty, {50, 155, 1400, 1000}, Kind::kKitty, 2, 6, 1},
      {"sixel with its cell size alone",
       {"\x1b[6;16;8t", "\x1b[?62;4c"},
       {45, 100, 0, 0},
       Kind::kSixel,
       1,
       10,
       7},
      {"kitty too small for 640 x 480", kKitty, {20, 60, 540, 400}, Kind::kKitty, 0, 0, 0, 533},
      {"kitty too small for a picture", kKitty, {10, 20, 150, 100}, Kind::kCells, 0, 0, 0},
      {"no pictures, 80 x 24", kTmux, {24, 80, 0, 0}, Kind::kCells, 0, 8, 0},
      {"no pictures, 100 x 40", kTmux, {40, 100, 0, 0}, Kind::kCells, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto layout = ChooseLayout(ReadAnswers(c.replies), c.size);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->kind, c.kind);
    EXPECT_EQ(layout->scale, c.scale);
    EXPECT_EQ(layout->column, c.column);
    EXPECT_EQ(layout->row, c.row);
    if (c.width > 0) {
      EXPECT_EQ(layout->width, c.width);
      EXPECT_EQ(layout->height, c.width * 3 / 4);
    }
  }
  // Cells keep the screen's shape: 80 x 24 cells of 1 x 2 hold 64 x 24.
  const auto cells = ChooseLayout(ReadAnswers(kTmux), {24, 80, 0, 0});
  EXPECT_EQ(cells->columns, 64);
  EXPECT_EQ(cells->rows, 24);
  EXPECT_FALSE(ChooseLayout(ReadAnswers(kTmux), {0, 0, 0, 0}).has_value());
}

// A terminal that answers as told and keeps what it is sent.
class FakeTerminal final : public TerminalLink {
 public:
  bool IsTerminal() override { return terminal; }
  bool Utf8() override { return true; }
  bool Send(std::string_view bytes) override {
    sent += bytes;
    return true;
  }
  std::vector<std::string> Ask(std::string_view questions, std::int64_t, int) override {
    asked = std::string(questions);
    return replies;
  }
  std::optional<std::pair<int, int>> PassedThrough() override { return std::nullopt; }
  TerminalSize Size() override { return size; }
  void SetLeaveSequence(std::string_view bytes) override { leave = std::string(bytes); }
  bool TakeRedraw() override { return std::exchange(redraw, false); }

  bool terminal = true, redraw = false;
  std::vector<std::string> replies;
  TerminalSize size;
  std::string sent, asked, leave;
};

std::int64_t AtOnce(std::int64_t) {
  return 0;
}

std::uint32_t Rgb(int colour) {
  const formats::palette::Rgb& c = formats::palette::kStandardPalette[colour & 15];
  return std::uint32_t{c.red} << 16 | c.green << 8 | c.blue;
}

// Pixels of `picture` that are not `screen` at `scale`.
int WrongPixels(const kit::Picture& picture, const host::ScreenPixels& screen, int scale,
                int left = 0, int top = 0) {
  int wrong = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const int colour = screen[(top + y) / scale * kScreenWidth + (left + x) / scale];
      if (picture.At(x, y) != Rgb(colour)) ++wrong;
    }
  }
  return wrong;
}

host::ScreenPixels WithSquare(host::ScreenPixels screen, int left, int top, int side, int colour) {
  for (int y = top; y < top + side; ++y) {
    for (int x = left; x < left + side; ++x)
      screen[y * kScreenWidth + x] = static_cast<std::uint8_t>(colour);
  }
  return screen;
}

TEST(TerminalScreen, KittyGetsThePictureThenOnlyTheChangedRectangle) {
  FakeTerminal terminal;
  terminal.replies = kKitty;
  terminal.size = {50, 155, 1400, 1000};
  TerminalScreen screen(AtOnce, terminal);
  ASSERT_TRUE(screen.Open(formats::palette::kStandardPalette));
  EXPECT_EQ(screen.kind(), Kind::kKitty);
  EXPECT_EQ(terminal.leave, LeaveSequence(Kind::kKitty));
  const host::ScreenPixels first = kit::PictureScreen();
  screen.Show(first, host::kWholeScreen, 0, 0);
  const auto shown = kit::KittyShows(terminal.sent);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->width, 1280);
  EXPECT_EQ(shown->height, 960);
  EXPECT_EQ(WrongPixels(*shown, first, 2), 0);
  // Centred, 60 pixels in and 20 down: cells of 9 x 20, counted from 1.
  EXPECT_EQ(shown->row, 2);
  EXPECT_EQ(shown->column, 7);
  EXPECT_EQ(shown->x_offset, 6);
  EXPECT_EQ(shown->y_offset, 0);

  const std::size_t before = terminal.sent.size();
  const host::ScreenPixels second = WithSquare(first, 300, 200, 30, 12);
  screen.Show(second, {300, 200, 329, 229}, 0, 0);
  const std::string update = terminal.sent.substr(before);
  EXPECT_NE(update.find("a=f,r=1,i=1"), std::string::npos);
  EXPECT_NE(update.find("s=60,v=60"), std::string::npos);
  EXPECT_EQ(WrongPixels(*kit::KittyShows(terminal.sent), second, 2), 0);

  // A terminal that speaks the protocol without kitty's frames gets it whole.
  FakeTerminal other;
  other.replies = kKitty;
  other.replies[3] = "\x1bP>|WezTerm 20230712\x1b\\";
  other.size = terminal.size;
  TerminalScreen on_other(AtOnce, other);
  ASSERT_TRUE(on_other.Open(formats::palette::kStandardPalette));
  on_other.Show(first, host::kWholeScreen, 0, 0);
  on_other.Show(second, {300, 200, 329, 229}, 0, 0);
  EXPECT_EQ(other.sent.find("a=f"), std::string::npos);
  EXPECT_EQ(WrongPixels(*kit::KittyShows(other.sent), second, 2), 0);

  screen.Close();
  EXPECT_TRUE(terminal.sent.ends_with(LeaveSequence(Kind::kKitty)));
  EXPECT_EQ(terminal.leave, "");
}

TEST(TerminalScreen, SixelsOfTheChangedCellsColourForColour) {
  FakeTerminal terminal;
  terminal.replies = kXtermVt340;
  terminal.size = {40, 110, 660, 520};
  TerminalScreen screen(AtOnce, terminal);
  ASSERT_TRUE(screen.Open(formats::palette::kStandardPalette));
  ASSERT_EQ(screen.kind(), Kind::kSixel);
  const host::ScreenPixels first = kit::PictureScreen();
  screen.Show(first, host::kWholeScreen, 0, 0);
  const host::ScreenPixels second = WithSquare(first, 301, 200, 30, 12);
  screen.Show(second, {301, 200, 330, 229}, 0, 0);
  const auto pictures = kit::SixelPictures(terminal.sent);
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0].width, 640);
  EXPECT_EQ(pictures[0].height, 480);
  EXPECT_EQ(pictures[0].row, 2);  // the layout's cell (1, 1), counted from 1
  EXPECT_EQ(pictures[0].column, 2);
  // The sixels' colours are percentages: each comes back within a step.
  const auto near = [](const kit::Picture& picture, const host::ScreenPixels& expected, int left,
                       int top) {
    int wrong = 0;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        const std::uint32_t want = Rgb(expected[(top + y) * kScreenWidth + left + x]);
        const std::uint32_t got = picture.At(x, y);
        for (int shift : {0, 8, 16}) {
          if (std::abs(static_cast<int>(want >> shift & 255) -
                       static_cast<int>(got >> shift & 255)) > 2) {
            ++wrong;
            break;
          }
        }
      }
    }
    return wrong;
  };
  EXPECT_EQ(near(pictures[0], first, 0, 0), 0);
  // The change, widened to whole cells of 6 x 13: columns 300 to 335, rows 195 to 233.
  EXPECT_EQ(pictures[1].width, 36);
  EXPECT_EQ(pictures[1].height, 39);
  EXPECT_EQ(pictures[1].column, 2 + 50);
  EXPECT_EQ(pictures[1].row, 2 + 15);
  EXPECT_EQ(near(pictures[1], second, 300, 195), 0);
}

// Where the screen does not fit at a whole scale, a smaller picture: each
// pixel the mean in light of the screen's it covers (a dithered area a
// mixed colour in kitty's 24 bits; in sixels, the nearest of the 16), and
// after a change the terminal shows what a fresh picture of the new
// screen would.
TEST(TerminalScreen, PicturesSmallerThanTheScreenAreItsMeans) {
  using formats::rle::Black;
  using formats::rle::White;
  host::ScreenPixels first = kit::PictureScreen();
  for (int y = 300; y < 400; ++y) {
    for (int x = 400; x < 500; ++x) first[y * kScreenWidth + x] = (x + y) % 2 ? White : Black;
  }
  const host::ScreenPixels second = WithSquare(first, 301, 201, 37, 12);
  const host::Area changed{301, 201, 337, 237};
  // What the terminal shows, the pictures sent laid where each was put.
  const auto shows = [](const std::string& sent, Kind kind, int cell_width, int cell_height) {
    if (kind == Kind::kKitty) return *kit::KittyShows(sent);
    kit::Picture canvas{660, 520, std::vector<std::uint32_t>(660 * 520, 0)};
    for (const kit::Picture& picture : kit::SixelPictures(sent)) {
      for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
          canvas.pixels[((picture.row - 1) * cell_height + y) * 660 +
                        (picture.column - 1) * cell_width + x] = picture.At(x, y);
        }
      }
    }
    return canvas;
  };
  const struct {
    const char* what;
    std::vector<std::string> replies;
    TerminalSize size;
    Kind kind;
    int cell_width, cell_height;
  } cases[] = {
      {"kitty, 540 x 400", kKitty, {20, 60, 540, 400}, Kind::kKitty, 9, 20},
      {"xterm -ti vt340, 484 x 316", kXtermVt340, {24, 80, 484, 316}, Kind::kSixel, 6, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTerminal terminal, fresh;
    terminal.replies = fresh.replies = c.replies;
    terminal.size = fresh.size = c.size;
    TerminalScreen screen(AtOnce, terminal), again(AtOnce, fresh);
    ASSERT_TRUE(screen.Open(formats::palette::kStandardPalette));
    ASSERT_TRUE(again.Open(formats::palette::kStandardPalette));
    ASSERT_EQ(screen.kind(), c.kind);
    screen.Show(first, host::kWholeScreen, 0, 0);
    const kit::Picture before = shows(terminal.sent, c.kind, c.cell_width, c.cell_height);
    if (c.kind == Kind::kKitty) {
      EXPECT_EQ(before.width, 533);
      EXPECT_EQ(before.height, 399);
      // The dithered square, 83 pixels of it: grey, as black and white
      // are seen from afar; the white stem white.
      EXPECT_EQ(before.At(375, 291), 0xbcbcbcu);
      EXPECT_EQ(before.At(91, 158), Rgb(White));
    }
    screen.Show(second, changed, 0, 0);
    again.Show(second, host::kWholeScreen, 0, 0);
    const kit::Picture after = shows(terminal.sent, c.kind, c.cell_width, c.cell_height);
    const kit::Picture whole = shows(fresh.sent, c.kind, c.cell_width, c.cell_height);
    ASSERT_EQ(after.pixels.size(), whole.pixels.size());
    int differ = 0;
    for (std::size_t i = 0; i < after.pixels.size(); ++i)
      differ += after.pixels[i] != whole.pixels[i];
    EXPECT_EQ(differ, 0);
    EXPECT_NE(before.pixels, after.pixels);
  }
}

// The modes the drawing needs are set whatever the terminal was left in
// (xterm's sixel display mode would put every picture at the top-left
// corner), each asked first and given back as it was.
TEST(TerminalScreen, ModesAreSetAndGivenBackAsTheTerminalHadThem) {
  FakeTerminal terminal;
  terminal.replies = kXtermVt340;
  terminal.replies.insert(terminal.replies.begin(),
                          {"\x1b[?7;2$y", "\x1b[?25;1$y", "\x1b[?80;1$y"});
  terminal.size = {40, 110, 660, 520};
  TerminalScreen screen(AtOnce, terminal);
  ASSERT_TRUE(screen.Open(formats::palette::kStandardPalette));
  ASSERT_EQ(screen.kind(), Kind::kSixel);
  EXPECT_TRUE(terminal.sent.starts_with(kModeQuestions));
  screen.Show(kit::PictureScreen(), host::kWholeScreen, 0, 0);
  const std::size_t reset = terminal.sent.find("\x1b[?80l");
  ASSERT_NE(reset, std::string::npos);
  EXPECT_LT(reset, terminal.sent.find("\x1bP0;1;0q"));  // before the picture
  screen.Close();
  EXPECT_TRUE(terminal.sent.ends_with("\x1b[?7l\x1b[?25h\x1b[?80h\x1b[?1049l"));
}

// What a terminal shows of a fresh grid of `screen`, the grid at
// `row`, `column` of a terminal of `rows` x `columns` cleared black.
std::vector<kit::HalfCells> FreshCells(const host::ScreenPixels& screen, CellColours colours,
                                       int grid_columns, int grid_rows, int row = 0, int column = 0,
                                       int rows = 0, int columns = 0) {
  CellGrid grid(grid_columns, grid_rows, colours, formats::palette::kStandardPalette);
  grid.Update(screen, host::kWholeScreen);
  rows = rows > 0 ? rows : grid_rows;
  columns = columns > 0 ? columns : grid_columns;
  const int black = colours == CellColours::k256 ? 16 : 0;
  std::vector<kit::HalfCells> cells(static_cast<std::size_t>(rows) * columns, {black, black});
  for (int y = 0; y < grid_rows; ++y) {
    for (int x = 0; x < grid_columns; ++x) {
      kit::HalfCells cell{grid.At(x, y).upper, grid.At(x, y).lower};
      // Two bright colours: the 16 have bright ones only in front.
      if (colours == CellColours::k16 && cell.upper >= 8 && cell.lower >= 8 &&
          cell.upper != cell.lower) {
        cell.lower &= 7;
      }
      cells[static_cast<std::size_t>(row + y) * columns + column + x] = cell;
    }
  }
  return cells;
}

TEST(TerminalScreen, CellsSendOnlyWhatChangedAndGiveTheTerminalBack) {
  FakeTerminal terminal;
  terminal.replies = kTmux;
  terminal.size = {24, 80, 0, 0};
  TerminalScreen screen(AtOnce, terminal);
  ASSERT_TRUE(screen.Open(formats::palette::kStandardPalette));
  ASSERT_EQ(screen.kind(), Kind::kCells);
  const CellColours colours = CellColoursOfTerminal();
  host::ScreenPixels black{};
  screen.Show(black, host::kWholeScreen, 0, 0);
  const std::size_t whole = terminal.sent.size();
  // One cell's worth of pixels (10 x 20 of the screen) turns white: 64 x
  // 24 cells from the ninth column.
  const host::ScreenPixels square = WithSquare(black, 100, 200, 10, 15);
  screen.Show(square, {100, 200, 109, 209}, 0, 0);
  const std::string update = terminal.sent.substr(whole);
  EXPECT_LT(update.size(), 40u) << "the whole screen took " << whole;
  EXPECT_EQ(kit::CellsShown(terminal.sent, 24, 80),
            FreshCells(square, colours, 64, 24, 0, 8, 24, 80));

  // Resized: drawn again whole, at the new size.
  terminal.size = {40, 100, 0, 0};
  terminal.redraw = true;
  std::string keys;
  const std::size_t before = terminal.sent.size();
  screen.Pump(keys);
  EXPECT_EQ(kit::CellsShown(terminal.sent.substr(before), 40, 100),
            FreshCells(square, colours, 100, 38, 1, 0, 40, 100));
  screen.Close();
  EXPECT_TRUE(terminal.sent.ends_with(LeaveSequence(Kind::kCells)));

  FakeTerminal pipe;
  pipe.terminal = false;
  TerminalScreen nowhere(AtOnce, pipe);
  EXPECT_FALSE(nowhere.Open(formats::palette::kStandardPalette));
  EXPECT_EQ(pipe.sent, "");
}

// Screens that came while the terminal was behind are shown together, as
// the newest: a square shown and gone again sends nothing.
TEST(TerminalScreen, ScreensThatFellBehindAreShownAsTheNewest) {
  FakeTerminal terminal;
  terminal.replies = kTmux;
  terminal.size = {24, 80, 0, 0};
  TerminalScreen screen([](std::int64_t mark) { return mark; }, terminal);
  ASSERT_TRUE(screen.Open(formats::palette::kStandardPalette));
  host::ScreenPixels black{};
  screen.Show(black, host::kWholeScreen, 0, 0);
  const std::size_t before = terminal.sent.size();
  screen.Show(WithSquare(black, 100, 200, 40, 15), {100, 200, 139, 239}, 1000, 0);
  screen.Show(black, {100, 200, 139, 239}, 2000, 0);
  EXPECT_EQ(terminal.sent.size(), before);  // not yet due
  screen.ShowDue(5000);
  EXPECT_EQ(terminal.sent.size(), before);
  const host::ScreenPixels white = WithSquare(black, 0, 0, 480, 15);
  screen.Show(white, {0, 0, 479, 479}, 6000, 5000);
  screen.ShowDue(6000);
  EXPECT_EQ(kit::CellsShown(terminal.sent, 24, 80),
            FreshCells(white, CellColoursOfTerminal(), 64, 24, 0, 8, 24, 80));
}

// Whatever the screens shown one after another, the terminal shows what a
// grid of the last one alone has, in each kind of colours; and an update
// costs bytes for the cells it changed only.
TEST(TerminalCells, TheTerminalShowsTheNewestScreenAfterEveryChange) {
  const host::ScreenPixels picture = kit::PictureScreen();
  struct Change {
    int left, top, side, colour;
  };
  const Change changes[] = {{0, 0, 480, 0},   {13, 7, 3, 14},     {300, 200, 61, 9},
                            {631, 471, 9, 4}, {250, 100, 200, 0}, {301, 201, 59, 6}};
  for (CellColours colours : {CellColours::kTrue, CellColours::k256, CellColours::k16}) {
    SCOPED_TRACE(static_cast<int>(colours));
    for (const auto& [columns, rows] : {std::pair{64, 24}, {160, 60}, {333, 101}}) {
      SCOPED_TRACE(columns);
      CellGrid grid(columns, rows, colours, formats::palette::kStandardPalette);
      CellWriter writer(colours, true);
      std::string sent = writer.Background() + "\x1b[2J";
      writer.Cleared(columns, rows);
      host::ScreenPixels screen = picture;
      grid.Update(screen, host::kWholeScreen);
      sent += writer.Write(grid, 0, 0);
      EXPECT_EQ(kit::CellsShown(sent, rows, columns), FreshCells(screen, colours, columns, rows));
      for (const Change& change : changes) {
        screen = WithSquare(screen, change.left, change.top, change.side, change.colour);
        grid.Update(screen, {change.left, change.top, change.left + change.side - 1,
                             change.top + change.side - 1});
        const std::string update = writer.Write(grid, 0, 0);
        sent += update;
        EXPECT_EQ(kit::CellsShown(sent, rows, columns), FreshCells(screen, colours, columns, rows));
        if (change.side < 10) {
          EXPECT_LT(update.size(), 200u);
        }
      }
      // Nothing changed, nothing sent.
      grid.Update(screen, host::kWholeScreen);
      EXPECT_EQ(writer.Write(grid, 0, 0), "");
    }
  }
}

// A colour of the screen alone is the terminal's nearest to it: brown
// stays brown, navy stays navy; two colours dithered are seen as their
// mix in light. In the 16 ANSI colours, which are the screen's own, an
// area of one colour is solid, a bright one too (a background can only be
// dark): no stripes of two colours where the picture has one.
TEST(TerminalCells, EachHalfIsTheColourItsPixelsShow) {
  using formats::rle::Black;
  using formats::rle::Blue;
  using formats::rle::Brown;
  using formats::rle::LightGreen;
  using formats::rle::White;
  using formats::rle::Yellow;
  // 80 x 24 cells of 8 x 20 pixels: the upper half of row 0 is y 0..9;
  // `dotted` puts one `lower` pixel in nine in the upper half.
  const auto shown = [](CellColours colours, int upper, int lower, bool checkered = false,
                        bool dotted = false) {
    host::ScreenPixels pixels{};
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 8; ++x) {
        int colour = y < 10 ? upper : lower;
        if (checkered) colour = (x + y) % 2 ? lower : upper;
        if (dotted) colour = y < 10 && (y * 8 + x) % 9 ? upper : lower;
        pixels[y * kScreenWidth + x] = static_cast<std::uint8_t>(colour);
      }
    }
    CellGrid grid(80, 24, colours, formats::palette::kStandardPalette);
    grid.Update(pixels, host::kWholeScreen);
    CellWriter writer(colours, true);
    writer.Cleared(80, 24);
    return kit::CellsShown(writer.Background() + "\x1b[2J" + writer.Write(grid, 0, 0), 24, 80)[0];
  };
  const struct {
    const char* what;
    CellColours colours;
    int upper, lower;
    bool checkered, dotted;
    kit::HalfCells expected;  // ANSI colours: 8 and up bright
  } cases[] = {
      {"24 bits: brown over blue",
       CellColours::kTrue,
       Brown,
       Blue,
       false,
       false,
       {0xaa5500, 0x0000aa}},
      {"24 bits: black and white dithered",
       CellColours::kTrue,
       Black,
       White,
       true,
       false,
       {0xbcbcbc, 0xbcbcbc}},
      {"256: brown over navy", CellColours::k256, Brown, Blue, false, false, {130, 19}},
      {"256: black and white dithered, grey",
       CellColours::k256,
       Black,
       White,
       true,
       false,
       {250, 250}},
      {"16: light green alone", CellColours::k16, LightGreen, LightGreen, false, false, {10, 10}},
      {"16: white alone", CellColours::k16, White, White, false, false, {15, 15}},
      {"16: blue over brown", CellColours::k16, Blue, Brown, false, false, {4, 3}},
      {"16: blue over yellow", CellColours::k16, Blue, Yellow, false, false, {4, 11}},
      {"16: yellow over white, the lower dark",
       CellColours::k16,
       Yellow,
       White,
       false,
       false,
       {11, 7}},
      {"16: mostly white, a few dots of blue", CellColours::k16, White, Blue, false, true, {15, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shown(c.colours, c.upper, c.lower, c.checkered, c.dotted), c.expected);
  }
}

}  // namespace
