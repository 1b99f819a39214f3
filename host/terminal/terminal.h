// The terminal back end: text out in the locale's encoding with ANSI colours,
// keys in from a raw-mode terminal or a pipe, and the terminal's restoration
// on every way out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/key_decoder.h"

namespace host {

class Terminal {
 public:
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The terminal as the program found it, from a way out that does not
  // come back (the signal handlers use the same).
  static void RestoreNow();

  bool Write(std::string_view cp866_text);
  void Colours(int foreground, int background);
  void Clear();

  // Bytes to standard output as they are (a screen drawn in the terminal),
  // while the terminal is this program's (not from the background).
  bool WriteBytes(std::string_view bytes);
  bool OutputIsTerminal() const { return stdout_is_terminal_; }
  // TERM says "dumb": text goes out as it is, with no colours, clearing or
  // other escape codes.
  bool Dumb() const { return dumb_; }
  bool Utf8() const { return utf8_; }
  // Writes `questions` to the terminal and gives its replies, each whole
  // (`reply_length` tells one from the keys typed meanwhile, which are
  // kept for the program), up to the reply that `is_last` or `timeout`.
  // None where standard input and output are not one terminal.
  std::vector<std::string> Ask(std::string_view questions,
                               const std::function<std::size_t(std::string_view)>& reply_length,
                               const std::function<bool(std::string_view)>& is_last,
                               std::int64_t timeout_micros);
  struct Size {
    int rows = 0, columns = 0, width = 0, height = 0;  // pixels 0 where not known
  };
  Size WindowSize() const;
  // Bytes written on every way out while they are set (a signal's too):
  // what gives back a terminal that a screen took over.
  static void SetLeaveSequence(std::string_view bytes);
  // True once after the terminal was resized or the program continued
  // after a stop.
  bool TakeRedraw();

  // The descriptor to wait on for keys, or -1 once input has ended.
  int KeyDescriptor() const;
  // Reads what is there and decodes it into `keys`. Blocks only when an Esc
  // came last, for the few milliseconds that tell a lone Esc from the start
  // of a key's sequence.
  void ReadKeys(std::string& keys);
  bool InputEnded() const { return input_ended_; }
  // One character of standard input in the terminal's cooked mode (its
  // line as text: a cursor or function key in it is none).
  std::optional<std::uint8_t> ReadCookedChar();

  // A Ctrl-C since the last call (from the terminal's interrupt key or a pipe).
  bool TakeBreak();
  // Whether a Ctrl-C is waiting to be taken.
  bool BreakWaiting() const;
  // SIGTERM or SIGHUP once either has come, else 0.
  int TerminationSignal() const;
  // Ends the program as `signal_number` would have, from its own thread.
  void Terminate(int signal_number);
  bool InputIsTerminal() const { return stdin_is_terminal_; }
  // Wakes a wait when a signal arrives.
  int WakeDescriptor() const;
  void ClearWake();

 private:
  void EnterRawMode();
  void EnterCookedMode();
  std::string Encode(std::string_view cp866_text) const;

  bool stdout_is_terminal_;
  bool dumb_;  // TERM=dumb: text, and no escape codes
  bool stdin_is_terminal_;
  bool utf8_;
  bool input_ended_ = false;
  bool raw_ = false;
  bool stdout_adds_cr_ = false;  // the terminal's own mode turns LF into CR LF
  bool pipe_ctrl_c_ = false;
  int pending_foreground_ = -1, pending_background_ = -1;
  int shown_foreground_ = -1, shown_background_ = -1;
  KeyDecoder decoder_;
  KeyDecoder line_decoder_;  // a cooked line's bytes
  std::string cooked_line_;
  std::size_t cooked_position_ = 0;
  std::string early_keys_;  // typed while the terminal was asked questions
};

}  // namespace host
