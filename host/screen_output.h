// A back end the native host shows the program's graphics screen on: a
// window, or the terminal itself. Each screen the program shows is kept with the mark of
// the sound it came with, and shown when that sound is heard, so that a
// picture and its sound come together on either.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "host/host.h"
#include "host/screen_queue.h"

namespace host {

class ScreenOutput {
 public:
  // `heard_at(mark)`: when the sound marked `mark` is heard, on the
  // program's clock (0 with no sound: at once).
  explicit ScreenOutput(std::function<std::int64_t(std::int64_t)> heard_at)
      : heard_at_(std::move(heard_at)) {}
  virtual ~ScreenOutput() = default;
  ScreenOutput(const ScreenOutput&) = delete;
  ScreenOutput& operator=(const ScreenOutput&) = delete;

  // Opens it to show the screen in `palette`, titled `title` where it has
  // a title; false where it cannot be shown here.
  virtual bool Open(std::string_view title, const Palette& palette) = 0;
  virtual bool IsOpen() const = 0;
  virtual void Close() = 0;

  // True when, while open, it takes the terminal's place: the console's
  // text then waits until it is closed, so that it is read after the
  // picture, not lost under it.
  virtual bool CoversTerminal() const = 0;
  // True when it has keys of its own (typed into it, not the terminal):
  // the program then has keys typed, and its input has not ended, whatever
  // the terminal's standard input is.
  virtual bool HasOwnKeys() const = 0;

  // Shows what the program showed together with the sound marked `mark`:
  // when that sound is heard.
  void Show(const ScreenPixels& screen, const Area& changed, std::int64_t mark, std::int64_t now) {
    if (!IsOpen()) return;
    later_.Push(mark, screen, changed);
    ShowDue(now);
  }
  // When the next screen kept for later is to be shown (INT64_MAX: none).
  std::int64_t NextShowMoment() const {
    return IsOpen() && !later_.empty() ? heard_at_(later_.oldest_mark()) : INT64_MAX;
  }
  // Shows every kept screen whose moment has come by `now`: together,
  // as the newest, where more than one has (the display fell behind).
  void ShowDue(std::int64_t now) {
    if (NextShowMoment() > now) return;
    Area changed = later_.PopInto(shown_);
    while (NextShowMoment() <= now) {
      const Area more = later_.PopInto(shown_);
      changed = {std::min(changed.left, more.left), std::min(changed.top, more.top),
                 std::max(changed.right, more.right), std::max(changed.bottom, more.bottom)};
    }
    Present(shown_, changed);
  }

  // A descriptor that becomes readable when the display has events, or -1.
  virtual int EventDescriptor() const { return -1; }
  // True when the display has events but no descriptor to wait on them:
  // it is then polled.
  virtual bool NeedsPolling() const { return false; }

  // Handles the display's events: keys typed into it go to `keys` as DOS
  // characters; tells whether the user asked to break (Ctrl-C,
  // Ctrl-Break) or closed it.
  enum class Request { kNone, kBreak, kClose };
  virtual Request Pump(std::string& keys) = 0;

 protected:
  // Puts `changed` of `shown` (the whole screen as it is to be seen) on
  // the display.
  virtual void Present(const ScreenPixels& shown, const Area& changed) = 0;
  // The screen as shown so far, and forgetting what waits (when closed).
  const ScreenPixels& shown() const { return shown_; }
  void Forget() {
    later_ = ScreenQueue();
    shown_.fill(0);
  }

 private:
  std::function<std::int64_t(std::int64_t)> heard_at_;
  ScreenQueue later_;
  ScreenPixels shown_{};
};

}  // namespace host
