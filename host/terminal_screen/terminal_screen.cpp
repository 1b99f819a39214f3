// The screen in the terminal: the choice of pictures or cells, taking the
// terminal over and giving it back, and sending what changed.
#include "host/terminal_screen/terminal_screen.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "formats/palette.h"
#include "host/terminal_screen/pictures.h"

namespace host::terminal_screen {
namespace {

// The alternate screen (the shell's lines come back afterwards), no
// cursor, and no line wrapping, so that the last cell of the last row
// scrolls nothing.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// Time for the terminal's answers: a terminal answers in milliseconds,
// one over a slow link in a few hundred.
constexpr std::int64_t kAnswerMicros = 1'000'000;
// The one picture the kitty protocol is asked to keep, and its deletion.
constexpr std::string_view kKittyImage = "i=1";
constexpr std::string_view kDeleteKitty = "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

bool IsLinuxConsole() {
  const char* term = std::getenv("TERM");
  const std::string_view name = term != nullptr ? term : "";
  return name == "linux" || name.substr(0, 6) == "linux-";
}

// Inside tmux or GNU screen, which take a string they do not know (the
// kitty query) as the window's title and keep it after the program ends.
bool InsideMultiplexer() {
  const char* term = std::getenv("TERM");
  const std::string_view name = term != nullptr ? term : "";
  return std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr ||
         name.substr(0, 6) == "screen" || name.substr(0, 4) == "tmux";
}

// GNU screen, which clears to the terminal's own background whatever the
// colours set (it has no background colour erase): its cleared cells are
// painted black one by one.
bool ClearsToItsOwnBackground() {
  const char* term = std::getenv("TERM");
  const std::string_view name = term != nullptr ? term : "";
  return std::getenv("STY") != nullptr ||
         (name.substr(0, 6) == "screen" && std::getenv("TMUX") == nullptr);
}

// The kitty picture's deletion, through tmux where the pictures go so.
std::string KittyDeletion(bool through_tmux) {
  return through_tmux ? ForTmux(kDeleteKitty) : std::string(kDeleteKitty);
}

}  // namespace

std::string ForTmux(std::string_view bytes) {
  // tmux's passthrough: its DCS, each escape in it doubled.
  std::string out = "\x1bPtmux;";
  for (char c : bytes) {
    if (c == '\x1b') out += '\x1b';
    out += c;
  }
  return out + "\x1b\\";
}

std::string LeaveSequence(Kind kind, const Modes& modes, bool through_tmux) {
  std::string out;
  if (kind == Kind::kKitty) out += KittyDeletion(through_tmux);
  // The cursor at the top: where the terminal has no alternate screen (GNU
  // screen, as it is set up by default) the shell goes on from there.
  out += "\x1b[0m\x1b[2J\x1b[H";
  // Each mode as the terminal had it; wrapping and the cursor on where it
  // did not say, as nearly every terminal has them.
  out += modes.wrap == 2 ? "\x1b[?7l" : "\x1b[?7h";
  out += modes.cursor == 2 ? "\x1b[?25l" : "\x1b[?25h";
  if (kind == Kind::kSixel && modes.sixel_display == 1) out += "\x1b[?80h";
  out += "\x1b[?1049l";
  return out;
}

TerminalScreen::TerminalScreen(std::function<std::int64_t(std::int64_t)> heard_at,
                               TerminalLink& link)
    : ScreenOutput(std::move(heard_at)), link_(link) {}

TerminalScreen::~TerminalScreen() {
  Close();
}

bool TerminalScreen::Open(std::string_view, const Palette& palette) {
  if (open_) return true;
  if (!link_.IsTerminal()) return false;
  palette_ = palette;
  grid_.reset();  // the cells are of this palette
  // The questions are asked on the alternate screen: a terminal that shows
  // one of them as text shows it there, and it is cleared.
  link_.SetLeaveSequence(LeaveSequence(Kind::kKitty));
  // The modes are asked before they are set (the Linux console, which
  // knows no such question, would show it).
  if (!link_.Send((IsLinuxConsole() ? std::string() : std::string(kModeQuestions)) +
                  std::string(kEnter))) {
    link_.SetLeaveSequence("");
    return false;
  }
  // Inside tmux that passes strings on, the questions go to the terminal
  // tmux runs in, which draws the pictures; tmux answers the last itself,
  // and then so does that terminal.
  passage_ = link_.PassedThrough();
  if (passage_) {
    answers_ = ReadAnswers(link_.Ask(ForTmux(kQuestions) + "\x1b[c", kAnswerMicros, 2));
  } else {
    answers_ = ReadAnswers(
        link_.Ask(IsLinuxConsole() || InsideMultiplexer() ? kQuestionsWithoutKitty : kQuestions,
                  kAnswerMicros, 1));
  }
  colours_ = CellColoursOfTerminal();
  if (!Place()) {
    link_.Send(LeaveSequence(Kind::kKitty));
    link_.SetLeaveSequence("");
    return false;
  }
  link_.SetLeaveSequence(LeaveSequence(layout_.kind, answers_.modes, passage_.has_value()));
  link_.TakeRedraw();  // a resize before now is in the size taken
  open_ = true;
  drawn_ = false;
  return true;
}

bool TerminalScreen::Place() {
  const TerminalSize size = link_.Size();
  std::optional<Layout> layout = ChooseLayout(answers_, size);
  if (!layout) return false;
  if (layout->kind != Kind::kCells) {
    // The cell's size stays as the terminal said it, for a later size.
    answers_.width = answers_.height = 0;
    answers_.cell_width = layout->cell_width;
    answers_.cell_height = layout->cell_height;
  } else if (!grid_ || grid_->columns() != layout->columns || grid_->rows() != layout->rows) {
    grid_ = std::make_unique<CellGrid>(layout->columns, layout->rows, colours_, palette_);
    writer_ = std::make_unique<CellWriter>(colours_, link_.Utf8());
  }
  layout_ = *layout;
  return true;
}

std::string TerminalScreen::Background() const {
  return layout_.kind == Kind::kCells ? writer_->Background() : "\x1b[0;48;2;0;0;0m";
}

void TerminalScreen::DrawAll() {
  std::string out = Background() + "\x1b[2J";
  if (ClearsToItsOwnBackground()) {
    const TerminalSize size = link_.Size();
    for (int row = 0; row < size.rows; ++row) {
      out += CursorTo(row, 0) + std::string(static_cast<std::size_t>(size.columns), ' ');
    }
  }
  // kitty keeps a picture until it is deleted: the one shown goes first.
  if (layout_.kind == Kind::kKitty) out += KittyDeletion(passage_.has_value());
  if (layout_.kind == Kind::kCells) {
    writer_->Cleared(grid_->columns(), grid_->rows());
    grid_->Update(shown(), kWholeScreen);
    out += writer_->Write(*grid_, layout_.row, layout_.column);
  } else if (layout_.kind == Kind::kKitty) {
    const std::string keys = "a=T," + std::string(kKittyImage) +
                             ",p=1,q=2,C=1,X=" + std::to_string(layout_.x_offset) +
                             ",Y=" + std::to_string(layout_.y_offset);
    out += Placed(0, 0,
                  KittyPicture(shown(), palette_, {layout_.width, layout_.height},
                               {0, 0, layout_.width, layout_.height}, keys));
  } else {
    out += Placed(0, 0,
                  SixelPicture(shown(), palette_, {layout_.width, layout_.height},
                               {0, 0, layout_.width, layout_.height}));
  }
  link_.Send(out);
  drawn_ = true;
}

void TerminalScreen::Present(const ScreenPixels& shown, const Area& changed) {
  if (!open_) return;
  if (!drawn_) {
    DrawAll();
    return;
  }
  const PictureSize size{layout_.width, layout_.height};
  switch (layout_.kind) {
    case Kind::kCells:
      grid_->Update(shown, changed);
      link_.Send(writer_->Write(*grid_, layout_.row, layout_.column));
      break;
    case Kind::kKitty: {
      // kitty itself takes the changed rectangle into the picture it
      // keeps; a terminal that speaks the protocol without its frames is
      // sent the picture again.
      if (answers_.name.substr(0, 5) != "kitty") {
        DrawAll();
        break;
      }
      const PixelRegion region = RegionOf(changed, size);
      const std::string frame = KittyPicture(shown, palette_, size, region,
                                             "a=f,r=1," + std::string(kKittyImage) +
                                                 ",X=1,q=2,x=" + std::to_string(region.x) +
                                                 ",y=" + std::to_string(region.y),
                                             "a=f,r=1,q=2,");
      link_.Send(passage_ ? ForTmux(frame) : frame);
      break;
    }
    case Kind::kSixel: {
      // A sixel picture starts at a cell's corner: the changed rectangle,
      // widened to whole cells.
      const int cell_width = layout_.cell_width, cell_height = layout_.cell_height;
      const PixelRegion region = RegionOf(changed, size);
      const int left = region.x / cell_width * cell_width;
      const int top = region.y / cell_height * cell_height;
      const int right = std::min(
          size.width, (region.x + region.width + cell_width - 1) / cell_width * cell_width);
      const int bottom = std::min(
          size.height, (region.y + region.height + cell_height - 1) / cell_height * cell_height);
      link_.Send(
          Placed(top / cell_height, left / cell_width,
                 SixelPicture(shown, palette_, size, {left, top, right - left, bottom - top})));
      break;
    }
  }
}

std::string TerminalScreen::Placed(int row, int column, const std::string& picture) const {
  // Sixel scrolling on (DECSDM reset): the picture goes where the cursor
  // is, whatever the terminal was left in.
  const std::string mode = layout_.kind == Kind::kSixel ? "\x1b[?80l" : "";
  if (!passage_) return mode + CursorTo(layout_.row + row, layout_.column + column) + picture;
  // tmux moves the cursor of the terminal it runs in only when it next
  // draws: the picture is placed there by the terminal's own cursor.
  return ForTmux(
      mode +
      CursorTo(passage_->first + layout_.row + row, passage_->second + layout_.column + column) +
      picture);
}

void TerminalScreen::Close() {
  if (!open_) return;
  link_.Send(LeaveSequence(layout_.kind, answers_.modes, passage_.has_value()));
  link_.SetLeaveSequence("");
  open_ = false;
  Forget();
}

ScreenOutput::Request TerminalScreen::Pump(std::string&) {
  if (open_ && link_.TakeRedraw()) {
    // Resized, or back from a stop that gave the terminal back: taken
    // over again and drawn whole, at the size it has now.
    const Kind was = layout_.kind;
    std::string out(kEnter);
    if (was == Kind::kKitty) out += KittyDeletion(passage_.has_value());
    link_.Send(out);
    if (Place()) {
      link_.SetLeaveSequence(LeaveSequence(layout_.kind, answers_.modes, passage_.has_value()));
      DrawAll();
    }
  }
  return Request::kNone;
}

}  // namespace host::terminal_screen
