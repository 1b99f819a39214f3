// tmux, asked through its own client what the pane the program runs in
// passes on to the terminal tmux itself runs in.
#pragma once

#include <cstdint>
#include <optional>

namespace host {

struct TmuxPane {
  // allow-passthrough is on: strings wrapped for tmux reach that terminal.
  bool passes_through = false;
  // The pane's first cell on that terminal (the status line above it
  // counted where it is at the top).
  int top = 0, left = 0;
};

// What the tmux server of $TMUX says of $TMUX_PANE, within
// `timeout_micros`; nothing outside tmux, or where it does not say.
std::optional<TmuxPane> AskTmux(std::int64_t timeout_micros);

}  // namespace host
