// The browser host: the program's side of the page. Every call goes to the
// page's half of the host (`Module.page`, web/host.js), which owns the
// console, the canvas, the keyboard and the speaker. The program's blocking
// waits are the only asynchronous calls: the program is suspended there
// (Asyncify) and the page runs on.
#include "host/browser/browser_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "formats/cp866.h"
#include "host/host.h"

namespace {

// clang-format off
EM_JS(int, page_console_write, (const char* utf8, int length), {
  return Module.page.consoleWrite(UTF8ToString(utf8, length)) ? 1 : 0;
});
EM_JS(void, page_console_colours, (int foreground, int background), {
  Module.page.consoleColours(foreground, background);
});
EM_JS(void, page_console_clear, (), { Module.page.consoleClear(); });
// Copies the typed keys into `out`: a DOS byte as it is, a typed character
// as minus its code point. Returns how many.
EM_JS(int, page_take_keys, (int* out, int capacity), {
  const keys = Module.page.takeKeys(capacity);
  for (let i = 0; i < keys.length; ++i) HEAP32[(out >> 2) + i] = keys[i];
  return keys.length;
});
EM_JS(int, page_take_break, (), { return Module.page.takeBreak() ? 1 : 0; });
EM_JS(double, page_now, (), { return performance.now(); });
// Resolves at the deadline, or sooner on a key or a break when asked to.
EM_ASYNC_JS(void, page_wait, (double deadline_ms, int wake_on_key), {
  await Module.page.wait(deadline_ms, wake_on_key != 0);
});
// A line typed into the console's line editor, as UTF-8 into `out`: its
// length, -1 at end of input (Ctrl-D), -2 after a Ctrl-C.
EM_ASYNC_JS(int, page_read_line, (char* out, int capacity), {
  const line = await Module.page.readLine();
  if (typeof line !== 'string') return line;
  return stringToUTF8(line, out, capacity);
});
EM_JS(void, page_local_time, (int* out), {
  const now = new Date();
  HEAP32[out >> 2] = now.getHours();
  HEAP32[(out >> 2) + 1] = now.getMinutes();
  HEAP32[(out >> 2) + 2] = now.getSeconds();
  HEAP32[(out >> 2) + 3] = Math.floor(now.getMilliseconds() / 10);
});
EM_JS(void, page_speaker, (double now_ms, double hz), { Module.page.speaker(now_ms, hz); });
EM_JS(void, page_open_screen, (const char* title, const std::uint8_t* palette), {
  Module.page.openScreen(UTF8ToString(title), HEAPU8.slice(palette, palette + 48));
});
EM_JS(void, page_show, (const std::uint8_t* screen, int top, int bottom, double now_ms), {
  Module.page.show(HEAPU8.subarray(screen, screen + 640 * 480), top, bottom, now_ms);
});
EM_JS(void, page_close_screen, (), { Module.page.closeScreen(); });
EM_JS(void, page_exited, (int code), { Module.page.exited(code); });
// clang-format on

constexpr int kKeyChunk = 256;

class BrowserHost final : public host::Host {
 public:
  bool ConsoleWrite(std::string_view text) override {
    const std::string utf8 = formats::cp866::ToUtf8(text);
    return page_console_write(utf8.data(), static_cast<int>(utf8.size())) != 0;
  }
  void ConsoleColours(int foreground, int background) override {
    page_console_colours(foreground, background);
  }
  void ConsoleClear() override { page_console_clear(); }

  void GatherInput(host::Input& input, bool read_keys) override {
    int got[kKeyChunk];
    while (read_keys) {
      const int count = page_take_keys(got, kKeyChunk);
      for (int i = 0; i < count; ++i) {
        if (got[i] >= 0) {
          input.keys += static_cast<char>(got[i]);
        } else if (auto dos = formats::cp866::FromUnicode(static_cast<char32_t>(-got[i]))) {
          input.keys += static_cast<char>(*dos);  // a character the code page lacks types nothing
        }
      }
      if (count < kKeyChunk) break;
    }
    if (page_take_break() != 0 || break_seen_) input.break_pressed = true;
    break_seen_ = false;
  }
  void LeaveKeys(std::string_view) override {}  // the next run starts with none
  bool KeysTyped() override { return true; }
  bool ConsoleIsScreen() override { return true; }
  // A page has no signals: its Stop button is Ctrl-Break.
  int TerminationSignal() override { return 0; }
  bool InputEnded() override { return input_ended_; }
  std::optional<std::uint8_t> ReadStdinChar() override {
    while (line_position_ >= line_.size()) {
      if (input_ended_) return std::nullopt;
      char utf8[4096];
      const int length = page_read_line(utf8, sizeof utf8);
      if (length == -2) {
        break_seen_ = true;  // reported by the next GatherInput
        return std::uint8_t{3};
      }
      if (length < 0) {
        input_ended_ = true;
        return std::nullopt;
      }
      line_ = formats::cp866::FromUtf8(std::string_view(utf8, static_cast<std::size_t>(length))) +
              "\r\n";
      line_position_ = 0;
    }
    return static_cast<std::uint8_t>(line_[line_position_++]);
  }

  // The program's clock. The page's own work after a wait (the wait's way
  // back, the screen and the speaker handed over) is slower than a
  // desktop's, and is not the program's time: for a short grace after a
  // wait that reached its deadline the clock stands still, so that a run of
  // waits keeps the program's own distances; the next wait makes up for it.
  // The grace is well under the millisecond by which the slowdown
  // calibration's probe outlasts a second, and the clock never runs ahead
  // of the page's.
  std::int64_t Now() override {
    const std::int64_t now = PageNow();
    if (!between_waits_) return now;
    return now - std::min(now - woke_at_, kGrace);
  }
  void WaitUntil(std::int64_t deadline, host::Input& input, bool wake_on_input) override {
    between_waits_ = false;
    const std::size_t keys_before = input.keys.size();
    for (;;) {
      if (wake_on_input) {
        GatherInput(input, true);
        if (input.keys.size() > keys_before || input.break_pressed) {
          late_ = 0;
          return;
        }
      }
      const std::int64_t now = PageNow();
      if (now >= deadline) {
        // A timer wakes the page late: what the program sounds and shows
        // now is placed where it asked to be woken (the service layer takes
        // the lateness off its next wait).
        late_ = now - deadline <= kLatenessKept ? now - deadline : 0;
        between_waits_ = true;
        woke_at_ = PageNow();
        return;
      }
      page_wait(deadline == INT64_MAX ? -1.0 : static_cast<double>(deadline) / 1000.0,
                wake_on_input ? 1 : 0);
    }
  }
  host::TimeOfDay LocalTime() override {
    int parts[4];
    page_local_time(parts);
    return {parts[0], parts[1], parts[2], parts[3]};
  }

  void Speaker(double hz) override { page_speaker(ProgramMs(), hz); }

  bool OpenScreen(std::string_view title, const host::Palette& palette) override {
    std::uint8_t rgb[48];
    for (int i = 0; i < 16; ++i) {
      rgb[i * 3] = palette[i].red;
      rgb[i * 3 + 1] = palette[i].green;
      rgb[i * 3 + 2] = palette[i].blue;
    }
    page_open_screen(std::string(title).c_str(), rgb);
    return true;
  }
  void ShowScreen(const host::ScreenPixels& screen, const host::Area& changed) override {
    page_show(screen.data(), changed.top, changed.bottom, ProgramMs());
  }
  void CloseScreen() override { page_close_screen(); }

 private:
  static std::int64_t PageNow() { return static_cast<std::int64_t>(page_now() * 1000.0); }
  // Where a sound or a screen goes: the program's clock, less the lateness
  // of the timer that ended its last wait.
  double ProgramMs() { return static_cast<double>(Now() - late_) / 1000.0; }

  // Lateness beyond this is the page held up (a hidden tab), not a timer.
  static constexpr std::int64_t kLatenessKept = 50000;
  static constexpr std::int64_t kGrace = 500;

  std::int64_t late_ = 0;       // how late the last wait ended
  bool between_waits_ = false;  // since a wait that ended at its deadline
  std::int64_t woke_at_ = 0;
  bool break_seen_ = false;  // Ctrl-C met by a line read, for the next GatherInput
  bool input_ended_ = false;
  std::string line_;  // the cooked line being read, with its CR LF
  std::size_t line_position_ = 0;
};

}  // namespace

namespace host {

std::unique_ptr<Host> MakeBrowserHost() {
  return std::make_unique<BrowserHost>();
}

void TellPageExited(int code) {
  page_exited(code);
}

}  // namespace host
