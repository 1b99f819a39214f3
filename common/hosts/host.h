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

namespace host {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

// One colour number (0..15) per pixel, row by row from the top.
using Screen = std::array<std::uint8_t, kScreenWidth * kScreenHeight>;

struct Rgb {
  std::uint8_t red, green, blue;
};
using Palette = std::array<Rgb, 16>;

// A rectangle of the screen, both corners included.
struct Area {
  int left, top, right, bottom;
};
inline constexpr Area kWholeScreen = {0, 0, kScreenWidth - 1, kScreenHeight - 1};

struct TimeOfDay {
  int hour, minute, second, hundredths;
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

  // Keyboard. GatherKeys collects what the terminal and the window have
  // delivered into the key buffer; the other calls only look at that
  // buffer. It waits only briefly: until the screens drawn so far are on
  // the window (a window waits to show a screen with its sound), and the
  // 50 ms that tell a lone Esc from a key's sequence.
  virtual void GatherKeys() = 0;
  // The next buffered DOS character, if any.
  virtual std::optional<std::uint8_t> TakeKey() = 0;
  virtual bool KeyBuffered() = 0;
  // True when keys come from a person (a terminal or a window); false when
  // standard input is a pipe or a file of answers and no window is open.
  virtual bool KeysTyped() = 0;
  // True once Ctrl-Break was pressed (or the window closed); reading clears it.
  // Never reads standard input, so a later read finds every byte.
  virtual bool TakeBreak() = 0;
  // The signal (SIGTERM, SIGHUP) that asked the program to end, or 0.
  virtual int TerminationSignal() = 0;
  // True when no key can ever arrive again (input ended and no window is open).
  virtual bool InputEnded() = 0;
  // One character of standard input read as it is, in the terminal's own
  // line-editing mode; a line end comes as CR then LF. Empty at end of input.
  virtual std::optional<std::uint8_t> ReadStdinChar() = 0;

  // Monotonic time in microseconds.
  virtual std::int64_t Now() = 0;
  // Sleeps until `deadline`, keeping the window live and buffering keys.
  // With `wake_on_key`, returns as soon as a key or a break is pending, and
  // always as soon as the program is asked to terminate.
  virtual void WaitUntil(std::int64_t deadline, bool wake_on_key) = 0;
  virtual TimeOfDay LocalTime() = 0;

  // Speaker: a square wave at `hz` from now on, or silence for 0.
  virtual void Speaker(double hz) = 0;

  // Display: a window titled `title` showing the screen in `palette`.
  // Returns false when there is no display to open it on.
  virtual bool OpenDisplay(std::string_view title, const Palette& palette) = 0;
  // Shows the screen; only `changed` differs from what was shown before.
  virtual void ShowScreen(const Screen& screen, const Area& changed) = 0;
  virtual void CloseDisplay() = 0;
};

}  // namespace host
