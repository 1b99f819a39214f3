// The native host: the terminal, the window and the sound back ends behind
// the host interface.
#include "host/native/native_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/monotonic_clock.h"
#include "host/screen_output.h"
#include "host/sdl_library.h"
#include "host/sound/sound.h"
#include "host/terminal/terminal.h"
#include "host/terminal/tmux.h"
#include "host/terminal_screen/terminal_screen.h"
#include "host/window/sdl_window.h"

namespace host {
namespace {

// A window whose display offers no descriptor to wait on is polled this often.
constexpr std::int64_t kWindowPollMicros = 10'000;

// The back end BMN_SCREEN names, or empty (unset, "auto" or a name no back
// end has): the first that opens, in the table's order.
std::string_view ScreenOfEnvironment() {
  const char* value = std::getenv("BMN_SCREEN");
  return value != nullptr ? value : "";
}

// Whether the speaker sounds: BMN_SOUND "on" or "off"; unset (or "auto"),
// everywhere but in a session over SSH, whose user hears nothing of the
// machine it runs on (its sound server plays to whoever sits there).
bool SoundOfEnvironment() {
  const char* value = std::getenv("BMN_SOUND");
  const std::string_view wanted = value != nullptr ? value : "";
  if (wanted == "on") return true;
  if (wanted == "off") return false;
  return std::getenv("SSH_CONNECTION") == nullptr;
}

// The program's terminal, as the terminal screen draws on it.
class ProgramTerminal final : public terminal_screen::TerminalLink {
 public:
  explicit ProgramTerminal(Terminal& terminal) : terminal_(terminal) {}
  bool IsTerminal() override { return terminal_.OutputIsTerminal() && !terminal_.Dumb(); }
  bool Utf8() override { return terminal_.Utf8(); }
  bool Send(std::string_view bytes) override { return terminal_.WriteBytes(bytes); }
  std::vector<std::string> Ask(std::string_view questions, std::int64_t timeout_micros,
                               int device_attributes) override {
    int seen = 0;
    return terminal_.Ask(
        questions, terminal_screen::ReplyLength,
        [&](std::string_view reply) {
          return terminal_screen::IsDeviceAttributes(reply) && ++seen >= device_attributes;
        },
        timeout_micros);
  }
  std::optional<std::pair<int, int>> PassedThrough() override {
    // tmux answers at once; a server that does not is not waited for long.
    const std::optional<TmuxPane> pane = AskTmux(500'000);
    if (!pane || !pane->passes_through) return std::nullopt;
    return std::pair{pane->top, pane->left};
  }
  terminal_screen::TerminalSize Size() override {
    const Terminal::Size size = terminal_.WindowSize();
    return {size.rows, size.columns, size.width, size.height};
  }
  void SetLeaveSequence(std::string_view bytes) override { Terminal::SetLeaveSequence(bytes); }
  bool TakeRedraw() override { return terminal_.TakeRedraw(); }

 private:
  Terminal& terminal_;
};

// The display went away under the window: reported as the graphics
// services report a failure of theirs, on a restored terminal.
void OnDisplayLost() {
  Terminal::RestoreNow();
  // A restored terminal turns a line feed into CR LF itself.
  const std::string report =
      isatty(STDOUT_FILENO) ? "\nGraphics error: Graphics I/O error\nProgram aborted...\n"
                            : "\r\nGraphics error: Graphics I/O error\r\nProgram aborted...\r\n";
  [[maybe_unused]] auto ignored = write(STDOUT_FILENO, report.data(), report.size());
}

class NativeHost final : public Host {
 public:
  NativeHost() { SdlWindow::display_lost = &OnDisplayLost; }
  bool ConsoleWrite(std::string_view text) override {
    // The graphics screen covers the terminal: the text waits until it is
    // given back, so that it is read after the picture, not lost under it.
    if (output_ != nullptr && output_->CoversTerminal()) {
      held_text_.push_back({foreground_, background_, std::string(text)});
      return true;
    }
    return terminal_.Write(text);
  }
  void ConsoleColours(int foreground, int background) override {
    foreground_ = foreground;
    background_ = background;
    terminal_.Colours(foreground, background);
  }
  void ConsoleClear() override { terminal_.Clear(); }

  void GatherInput(Input& input, bool read_keys) override {
    if (read_keys) {
      // A program asks for keys once it has drawn what it waits over: that
      // is on the screen first, so that a key wait starts with the last
      // frame shown and the keys pressed before it count as pressed before it.
      while (NextShowMoment() != INT64_MAX && terminal_.TerminationSignal() == 0) {
        WaitUntil(NextShowMoment(), input, false);
      }
      terminal_.ClearWake();
      terminal_.ReadKeys(input.keys);
    }
    if (terminal_.TakeBreak() || break_seen_) input.break_pressed = true;
    break_seen_ = false;
    PumpScreen(input);
  }
  void LeaveKeys(std::string_view) override {}  // read from the terminal, they cannot go back
  bool KeysTyped() override { return terminal_.InputIsTerminal() || OwnKeysOpen(); }
  bool ConsoleIsScreen() override { return terminal_.OutputIsTerminal(); }
  int TerminationSignal() override { return terminal_.TerminationSignal(); }
  bool InputEnded() override { return terminal_.InputEnded() && !OwnKeysOpen(); }
  std::optional<std::uint8_t> ReadStdinChar() override {
    auto character = terminal_.ReadCookedChar();
    if (terminal_.TakeBreak()) break_seen_ = true;  // reported by the next GatherInput
    return character;
  }

  std::int64_t Now() override { return MonotonicMicros(); }

  // Sleeps in one ppoll until the deadline, a signal, a key (when asked
  // for), a window event or the moment a kept screen is to be shown.
  void WaitUntil(std::int64_t deadline, Input& input, bool wake_on_input) override {
    const std::size_t keys_before = input.keys.size();
    for (;;) {
      if (output_ != nullptr) output_->ShowDue(Now());
      if (wake_on_input) {
        GatherInput(input, true);
      } else {
        terminal_.ClearWake();
        PumpScreen(input);
      }
      if (terminal_.TerminationSignal() != 0) return;
      if (wake_on_input && (input.keys.size() > keys_before || input.break_pressed)) return;
      const std::int64_t now = Now();
      if (now >= deadline) return;
      std::int64_t timeout = std::min(deadline, NextShowMoment()) - now;
      if (timeout <= 0) continue;  // a screen is due
      std::vector<pollfd> waits;
      if (terminal_.WakeDescriptor() >= 0) waits.push_back({terminal_.WakeDescriptor(), POLLIN, 0});
      if (wake_on_input && terminal_.KeyDescriptor() >= 0) {
        waits.push_back({terminal_.KeyDescriptor(), POLLIN, 0});
      }
      if (output_ != nullptr && output_->EventDescriptor() >= 0) {
        waits.push_back({output_->EventDescriptor(), POLLIN, 0});
      }
      if (output_ != nullptr && output_->NeedsPolling()) {
        timeout = std::min(timeout, kWindowPollMicros);
      }
      const timespec span{static_cast<time_t>(timeout / 1'000'000),
                          static_cast<long>(timeout % 1'000'000 * 1000)};
      ppoll(waits.data(), waits.size(), &span, nullptr);
    }
  }

  TimeOfDay LocalTime() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10'000'000)};
  }

  void Speaker(double hz) override {
    // The first tone opens the device; it is timed from when the device
    // plays, not from before it was opened.
    if (!sound_wanted_ || (hz == 0 && !sound_.IsOpen())) return;
    // Opening gives up when the user breaks or ends the program meanwhile.
    if (!sound_.Open([this] {
          return terminal_.TerminationSignal() != 0 || break_seen_ || terminal_.BreakWaiting();
        })) {
      return;
    }
    sound_.Schedule(Now(), hz);
  }

  bool OpenScreen(std::string_view title, const Palette& palette) override {
    if (output_ != nullptr) return true;
    const std::string_view named = ScreenOfEnvironment();
    const bool known = std::any_of(outputs_.begin(), outputs_.end(),
                                   [&](const NamedOutput& row) { return row.name == named; });
    for (const NamedOutput& row : outputs_) {
      if (known && row.name != named) continue;
      if (row.output.Open(title, palette)) {
        output_ = &row.output;
        break;
      }
    }
    return output_ != nullptr;
  }
  void ShowScreen(const ScreenPixels& screen, const Area& changed) override {
    if (output_ == nullptr) return;
    // Without sound a kept screen is due at once.
    const std::int64_t now = Now();
    output_->Show(screen, changed, sound_.MarkAt(now), now);
  }
  void CloseScreen() override {
    if (output_ == nullptr) return;
    output_->Close();
    output_ = nullptr;
    // What was written while the terminal showed the screen, now after it.
    for (const HeldText& held : held_text_) {
      terminal_.Colours(held.foreground, held.background);
      terminal_.Write(held.text);
    }
    held_text_.clear();
    terminal_.Colours(foreground_, background_);
  }

 private:
  bool OwnKeysOpen() const { return output_ != nullptr && output_->HasOwnKeys(); }
  std::int64_t NextShowMoment() const {
    return output_ != nullptr ? output_->NextShowMoment() : INT64_MAX;
  }

  void PumpScreen(Input& input) {
    if (output_ == nullptr) return;
    switch (output_->Pump(input.keys)) {
      case ScreenOutput::Request::kNone:
        break;
      case ScreenOutput::Request::kBreak:
        input.break_pressed = true;
        break;
      case ScreenOutput::Request::kClose:
        // The user closed the program's screen, as closing its terminal
        // would: it ends at once, as on SIGHUP.
        terminal_.Terminate(SIGHUP);
        break;
    }
  }

  // SDL2 goes once the window and the sound have (they go in the order
  // opposite to this).
  struct SdlSession {
    ~SdlSession() { QuitSdl(); }
  };
  struct HeldText {
    int foreground, background;
    std::string text;
  };
  Terminal terminal_;
  ProgramTerminal link_{terminal_};
  SdlSession sdl_session_;
  Sound sound_;
  const bool sound_wanted_ = SoundOfEnvironment();
  SdlWindow window_{[this](std::int64_t mark) { return sound_.HeardAt(mark); }};
  terminal_screen::TerminalScreen terminal_screen_{
      [this](std::int64_t mark) { return sound_.HeardAt(mark); }, link_};
  // Where the graphics screen can be shown, in the order they are tried; a
  // back end of its own is a member above and a row here.
  struct NamedOutput {
    std::string_view name;  // as BMN_SCREEN names it
    ScreenOutput& output;
  };
  const std::array<NamedOutput, 2> outputs_{{{"window", window_}, {"terminal", terminal_screen_}}};
  ScreenOutput* output_ = nullptr;  // the one open, if any
  std::vector<HeldText> held_text_;
  int foreground_ = kDefaultColour, background_ = kDefaultColour;
  bool break_seen_ = false;  // Ctrl-C met by a line read, for the next GatherInput
};

// A program started with standard input, output or error closed would
// otherwise find its own files or pipes under those numbers.
void OpenClosedStandardDescriptors() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != descriptor) {
      dup2(opened, descriptor);
      close(opened);
    }
  }
}

}  // namespace

std::unique_ptr<Host> MakeNativeHost() {
  return std::make_unique<NativeHost>();
}

void PrepareProcess() {
  OpenClosedStandardDescriptors();
}

void EndBySignal(int signal_number) {
  signal(signal_number, SIG_DFL);
  raise(signal_number);
  _exit(128 + signal_number);  // a signal that could not end it: the shell's own code for it
}

}  // namespace host
