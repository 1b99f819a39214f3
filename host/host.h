// The one interface between the service layer and the outside world.
//
// Everything here is in the DOS program's own units: text is code page 866,
// keys are DOS characters (0 then the scan code for an extended key), colours
// are 0..15, tones are in Hz, the screen is 640 x 480 colour numbers. Time is a
// monotonic count of microseconds. UTF-8, escape sequences, SDL events, RGB and
// audio samples live only inside the back ends.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/palette.h"
#include "formats/screen.h"

namespace host {

inline constexpr int kScreenWidth = formats::screen::kWidth;
inline constexpr int kScreenHeight = formats::screen::kHeight;

// The graphics screen's pixels: one colour number (0..15) each, row by row
// from the top. (Not Xlib's Screen, which the window's code also sees.)
using ScreenPixels = std::array<std::uint8_t, kScreenWidth * kScreenHeight>;

using formats::palette::Palette;
using formats::palette::Rgb;

// Each screen colour's number among a terminal's 8 ANSI colours (red
// before blue, where the screen has blue first); a bright one is that of
// its dark one, in the bright set.
inline constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A rectangle of the screen, both corners included.
struct Area {
  int left, top, right, bottom;
};
inline constexpr Area kWholeScreen = {0, 0, kScreenWidth - 1, kScreenHeight - 1};

struct TimeOfDay {
  int hour, minute, second, hundredths;
};

// What the keyboard delivered: DOS characters in order, and whether
// Ctrl-Break was pressed. Hosts append keys and set the flag; the service
// layer takes them and clears it.
struct Input {
  std::string keys;
  bool break_pressed = false;
};

// Colour value meaning "whatever the terminal started with".
inline constexpr int kDefaultColour = -1;

class Host {
 public:
  virtual ~Host() = default;

  // Console output: code page 866 text with CR and LF as DOS writes them.
  // Returns false when the text could not be written (e.g. a closed pipe).
  virtual bool ConsoleWrite(std::string_view text) = 0;
  // Colours of later text: foreground 0..15, background 0..7, or kDefaultColour.
  virtual void ConsoleColours(int foreground, int background) = 0;
  // Blank screen in the current background, cursor top-left.
  virtual void ConsoleClear() = 0;
  // True when console text reaches a screen (a terminal, the page), which
  // wraps its rows as the DOS screen does; false for a file or a pipe, which
  // get the program's own lines.
  virtual bool ConsoleIsScreen() = 0;

  // Keyboard. The service layer keeps the keys and the Ctrl-Break flag in
  // an Input of its own; a host only adds to it. GatherInput adds what the
  // terminal and the window have delivered: their keys, and whether
  // Ctrl-Break was pressed (or the window closed). With `read_keys` false
  // only the window's events are taken and standard input is left for
  // whatever reads it next. It waits only briefly: until the screens drawn
  // so far are on the window (a window waits to show a screen with its
  // sound), and the 50 ms that tell a lone Esc from a key's sequence.
  virtual void GatherInput(Input& input, bool read_keys) = 0;
  // The keys a program leaves unread when it ends (DOS keeps them for what
  // runs next; a terminal cannot have them back).
  virtual void LeaveKeys(std::string_view keys) = 0;
  // True when keys come from a person (a terminal or a window); false when
  // standard input is a pipe or a file of answers and no window is open.
  virtual bool KeysTyped() = 0;
  // The signal (SIGTERM, SIGHUP) that asked the program to end, or 0.
  virtual int TerminationSignal() = 0;
  // True when no key can ever arrive again (input ended and no window is
  // open), beyond those already gathered.
  virtual bool InputEnded() = 0;
  // One character of standard input read as it is, in the terminal's own
  // line-editing mode; a line end comes as CR then LF. Empty at end of input.
  virtual std::optional<std::uint8_t> ReadStdinChar() = 0;

  // Monotonic time in microseconds.
  virtual std::int64_t Now() = 0;
  // Sleeps until `deadline`, keeping the window live; what it delivers
  // meanwhile joins `input`. With `wake_on_input` the terminal's keys are
  // gathered too and the wait ends as soon as a key is added or a break is
  // there; it always ends as soon as the program is asked to terminate.
  virtual void WaitUntil(std::int64_t deadline, Input& input, bool wake_on_input) = 0;
  virtual TimeOfDay LocalTime() = 0;

  // Speaker: a square wave at `hz` from now on, or silence for 0.
  virtual void Speaker(double hz) = 0;

  // The graphics screen, in `palette`: shown in a window titled `title`,
  // or wherever the host shows it. Returns false when it has nowhere to
  // show it.
  virtual bool OpenScreen(std::string_view title, const Palette& palette) = 0;
  // Shows the screen; only `changed` differs from what was shown before.
  virtual void ShowScreen(const ScreenPixels& screen, const Area& changed) = 0;
  virtual void CloseScreen() = 0;
};

}  // namespace host
