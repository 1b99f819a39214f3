// The state of one running program, shared by the service modules (not by programs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos/key_buffer.h"
#include "host/host.h"

namespace dos {
struct BinFile;
}

namespace dos::detail {

struct ProgramEnd {
  int code;
};

struct GraphicsState {
  bool open = false;
  bool dirty = false;             // drawn since last shown
  host::Area changed{};           // where, when dirty
  bool dirty_since_poll = false;  // drawn since the last KeyWaiting
  host::ScreenPixels screen{};
  int colour = 15;
  int x = 0, y = 0;
  int status = 0;
};

struct Runtime {
  Runtime(host::Host& host, std::string name, std::vector<std::string> args)
      : host(host), name(std::move(name)), args(std::move(args)) {}
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  host::Host& host;
  std::string name;
  std::vector<std::string> args;
  int io_error = 0;

  // Console: the layer wraps at `columns` once a text mode was set (0 = the
  // terminal's own width); the column is the cursor's.
  int columns = 0;
  int column = 0;
  int foreground = host::kDefaultColour;
  int background = host::kDefaultColour;

  // ConReadNumber's line: what is left of the typed line, and the line before
  // it for recall.
  std::string line;
  std::size_t line_position = 0;
  std::string previous_line;

  bool stdin_ended = false;
  bool line_feed_owed = false;  // an Enter taken from the keys comes as CR, then LF
  bool interrupts_masked = false;
  // How late the last wait woke, up to a timer's few milliseconds: the next
  // wait's deadline is that much earlier, so that lateness does not add up
  // over a run of waits.
  std::int64_t wait_lateness = 0;
  int empty_polls = 0;
  host::TimeOfDay last_clock{-1, -1, -1, -1};

  KeyBuffer keys;
  GraphicsState graphics;
  std::vector<BinFile*> open_files;
};

Runtime& Current();

// Shows the drawn screen in the window if it changed since the last time.
void PresentScreen();
// Notices a pending Ctrl-Break: drops the waiting keys, writes "^C", ends with 255.
// A termination signal ends the program first, with 128 + its number.
void CheckBreak();
void CheckTermination();
// Hands every open file's waiting bytes to the system.
void FlushFiles();

}  // namespace dos::detail
