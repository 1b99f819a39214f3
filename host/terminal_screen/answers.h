// What a terminal says of itself when asked: whether it shows pictures by
// the kitty graphics protocol or by sixels, its size in pixels, the largest
// sixel picture it takes, and its name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::terminal_screen {

// The questions, in one write: the kitty protocol's query (a 1 x 1 picture
// that is checked and not kept), the text area's size in pixels (CSI 14 t)
// and a cell's (CSI 16 t), the largest sixel picture (XTSMGRAPHICS), the
// terminal's name and version (XTVERSION), and last Primary Device
// Attributes, which every terminal answers: once that answer is in, no
// other will come.
inline constexpr std::string_view kQuestions =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
    "\x1b[14t\x1b[16t\x1b[?2;1;0S\x1b[>0q\x1b[c";
// The same without the kitty query, for a terminal that would show it as
// text (the Linux console) or keep it as a title (tmux, GNU screen).
inline constexpr std::string_view kQuestionsWithoutKitty =
    "\x1b[14t\x1b[16t\x1b[?2;1;0S\x1b[>0q\x1b[c";

// The most a terminal is believed to have, in pixels: its text area or
// its largest sixel picture on a side (a 16K display has 15360), and a
// cell on a side.
inline constexpr int kMostPixels = 16384;
inline constexpr int kMostCellPixels = 512;

// The modes the drawing sets, asked before it sets them (DECRQM): line
// wrapping, the cursor, and sixel display mode (DECSDM: set, a sixel
// picture goes to the top-left corner instead of the cursor).
inline constexpr std::string_view kModeQuestions = "\x1b[?7$p\x1b[?25$p\x1b[?80$p";

// A mode as a terminal reports it: 1 set, 2 reset, 0 not said.
struct Modes {
  int wrap = 0, cursor = 0, sixel_display = 0;
};

struct Answers {
  bool answered = false;                  // the device attributes came
  bool kitty = false;                     // the kitty query was answered OK
  bool sixel = false;                     // the device attributes name sixel graphics (4)
  int width = 0, height = 0;              // the text area in pixels, 0 if not said
  int cell_width = 0, cell_height = 0;    // one cell in pixels, 0 if not said
  int sixel_width = 0, sixel_height = 0;  // the largest sixel picture, 0 if not said
  std::string name;                       // from XTVERSION, such as "kitty(0.26.5)"
  Modes modes;                            // as they were before the program set them
};

// Reads the replies (each one whole control sequence or string); a size
// past the most a terminal is believed to have is taken as that most.
Answers ReadAnswers(const std::vector<std::string>& replies);

// The length of the terminal reply at the start of `bytes`: 0 when it is
// no reply (a key, text), std::string_view::npos when it may be one that
// is not complete yet. Replies are the strings (APC, DCS, OSC) and the
// control sequences with a private "?" or ">" or ending in "t"; keys send
// none of these.
std::size_t ReplyLength(std::string_view bytes);

// Whether `reply` is the answer to Primary Device Attributes.
bool IsDeviceAttributes(std::string_view reply);

}  // namespace host::terminal_screen
