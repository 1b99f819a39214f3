// The SDL2 window: the 640 x 480 screen, integer-scaled with its aspect
// kept, and the keys typed into it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"

namespace host {

class Window {
 public:
  // `heard_at(mark)`: when the sound marked `mark` is heard, on the
  // program's clock (0 with no sound: at once).
  explicit Window(std::function<std::int64_t(std::int64_t)> heard_at);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool Open(std::string_view title, const Palette& palette);
  // Called when the window's display connection is lost (the display
  // server ended, the connection was cut); the process then ends with
  // exit code 1, as nothing can be drawn or read from the window again.
  static void (*display_lost)();
  // Shows what the program showed together with the sound marked `mark`:
  // when that sound is heard, so that a picture and its sound come together.
  void Show(const Screen& screen, const Area& changed, std::int64_t mark, std::int64_t now);
  // When the next screen kept for later is to be shown (INT64_MAX: none).
  std::int64_t NextShowMoment() const;
  // Shows every kept screen whose moment has come by `now`.
  void ShowDue(std::int64_t now);
  void Close();
  bool IsOpen() const;
  // A descriptor that becomes readable when the window has events, or -1
  // when the display offers none (then the window must be polled).
  int EventDescriptor() const;

  // Handles the window's events: typed keys go to `keys` as DOS characters;
  // tells whether the user asked to break (Ctrl-C, Ctrl-Break) or closed
  // the window.
  enum class Request { kNone, kBreak, kClose };
  Request Pump(std::string& keys);

 private:
  struct Shown;
  std::function<std::int64_t(std::int64_t)> heard_at_;
  std::unique_ptr<Shown> shown_;
};

}  // namespace host
