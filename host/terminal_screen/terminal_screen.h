// The terminal screen back end: the 640 x 480 screen drawn in the terminal
// itself, where there is no display for a window (a login over SSH, a
// server, the Linux console). Pictures by the kitty graphics protocol or
// sixels where the terminal says it has them, at a whole scale, colour for
// colour; else character cells fitted to the terminal. Only what changed
// is sent again, and screens that came while the terminal was still
// taking an earlier one are shown together, as the newest.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host.h"
#include "host/screen_output.h"
#include "host/terminal_screen/answers.h"
#include "host/terminal_screen/cells.h"
#include "host/terminal_screen/layout.h"

namespace host::terminal_screen {

// What the screen needs of the terminal it draws on.
class TerminalLink {
 public:
  virtual ~TerminalLink() = default;
  // Whether standard output is a terminal that takes escape codes (not
  // one that says it is dumb).
  virtual bool IsTerminal() = 0;
  // Whether it takes UTF-8 (else code page 866).
  virtual bool Utf8() = 0;
  // Writes the bytes as they are; false when they could not be.
  virtual bool Send(std::string_view bytes) = 0;
  // Sends `questions` and gives the terminal's replies, up to the
  // `device_attributes`th answer to Primary Device Attributes (asked
  // last) or `timeout_micros`; keys typed meanwhile are kept for the
  // program. None where no reply can be read (standard input is not the
  // terminal).
  virtual std::vector<std::string> Ask(std::string_view questions, std::int64_t timeout_micros,
                                       int device_attributes) = 0;
  // Inside tmux that passes strings on to the terminal it runs in: where
  // the pane's first cell is on that terminal (row, column). Nothing
  // elsewhere.
  virtual std::optional<std::pair<int, int>> PassedThrough() = 0;
  virtual TerminalSize Size() = 0;
  // Bytes written on every way out of the program, a signal's too, while
  // the screen is open; empty once it is closed.
  virtual void SetLeaveSequence(std::string_view bytes) = 0;
  // True once after the terminal was resized or the program came back
  // from a stop (Ctrl-Z, fg): everything is to be drawn again.
  virtual bool TakeRedraw() = 0;
};

class TerminalScreen final : public ScreenOutput {
 public:
  TerminalScreen(std::function<std::int64_t(std::int64_t)> heard_at, TerminalLink& link);
  ~TerminalScreen() override;

  // Takes the terminal over for the screen; false where it cannot be
  // shown there (standard output no terminal, a terminal of no size).
  bool Open(std::string_view title, const Palette& palette) override;
  bool Open(const Palette& palette) { return Open("", palette); }
  Kind kind() const { return layout_.kind; }

  void Close() override;
  bool IsOpen() const override { return open_; }
  bool CoversTerminal() const override { return true; }
  bool HasOwnKeys() const override { return false; }
  Request Pump(std::string& keys) override;

 private:
  void Present(const ScreenPixels& shown, const Area& changed) override;
  // Places the screen for the terminal's size now; false when it has none.
  bool Place();
  // Clears the terminal and draws the whole screen.
  void DrawAll();
  std::string Background() const;

  TerminalLink& link_;
  bool open_ = false;
  bool drawn_ = false;
  Palette palette_{};
  Answers answers_;
  Layout layout_;
  CellColours colours_ = CellColours::k256;
  std::unique_ptr<CellGrid> grid_;
  std::unique_ptr<CellWriter> writer_;
  // Pictures drawn through tmux on the terminal it runs in: the pane's
  // first cell there.
  std::optional<std::pair<int, int>> passage_;
  // `picture` at the layout's cell plus `row`, `column` of it: through
  // tmux, wrapped for it and placed on its terminal.
  std::string Placed(int row, int column, const std::string& picture) const;
};

// The bytes that leave the terminal screen, the terminal as it was: the
// pictures deleted, the colours reset, the screen cleared with the cursor
// at its top, line wrapping and the cursor as
// `modes` say the terminal had them (on where it did not say), sixel
// display mode set again where it was, the main screen back.
std::string LeaveSequence(Kind kind, const Modes& modes = {}, bool through_tmux = false);

// `bytes` as tmux passes them on to the terminal it runs in.
std::string ForTmux(std::string_view bytes);

}  // namespace host::terminal_screen
