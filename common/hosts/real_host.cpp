// The real host: terminal back end and SDL back end behind the host interface.
#include "real_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dos.h"
#include "host.h"
#include "monotonic_clock.h"
#include "program_info.h"
#include "sdl_backend.h"
#include "terminal.h"

namespace host {
namespace {

// A window whose display offers no descriptor to wait on is polled this often.
constexpr std::int64_t kWindowPollMicros = 10'000;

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

class RealHost final : public Host {
 public:
  RealHost() { SdlBackend::display_lost = &OnDisplayLost; }
  bool ConsoleWrite(std::string_view text) override { return terminal_.Write(text); }
  void ConsoleColours(int foreground, int background) override {
    terminal_.Colours(foreground, background);
  }
  void ConsoleClear() override { terminal_.Clear(); }

  void GatherKeys() override {
    // A program asks for keys once it has drawn what it waits over: that
    // is on the screen first, so that a key wait starts with the last frame
    // shown and the keys pressed before it count as pressed before it.
    while (sdl_.NextShowMoment() != INT64_MAX && terminal_.TerminationSignal() == 0) {
      WaitUntil(sdl_.NextShowMoment(), false);
    }
    terminal_.ClearWake();
    if (next_key_ * 2 >= keys_.size()) {
      // The keys taken are dropped once they are at least half the buffer:
      // each key is moved at most once, however long a line comes in.
      keys_.erase(0, next_key_);
      next_key_ = 0;
    }
    terminal_.ReadKeys(keys_);
    if (terminal_.TakeBreak()) break_pending_ = true;
    PumpWindow();
  }
  std::optional<std::uint8_t> TakeKey() override {
    if (!KeyBuffered()) return std::nullopt;
    return static_cast<std::uint8_t>(keys_[next_key_++]);
  }
  bool KeyBuffered() override { return next_key_ < keys_.size(); }
  bool KeysTyped() override { return terminal_.InputIsTerminal() || sdl_.WindowOpen(); }
  bool TakeBreak() override {
    // The window's events are taken (its keys join the buffer); standard
    // input is left for whatever reads it next.
    PumpWindow();
    const bool pending = break_pending_ || terminal_.TakeBreak();
    break_pending_ = false;
    return pending;
  }
  int TerminationSignal() override { return terminal_.TerminationSignal(); }
  bool InputEnded() override { return terminal_.InputEnded() && !sdl_.WindowOpen(); }
  std::optional<std::uint8_t> ReadStdinChar() override {
    auto character = terminal_.ReadCookedChar();
    if (terminal_.TakeBreak()) break_pending_ = true;
    return character;
  }

  std::int64_t Now() override { return MonotonicMicros(); }

  // Sleeps in one ppoll until the deadline, a signal, a key (when asked
  // for), a window event or the moment a kept screen is to be shown.
  void WaitUntil(std::int64_t deadline, bool wake_on_key) override {
    for (;;) {
      sdl_.ShowDue(Now());
      if (wake_on_key) {
        GatherKeys();
      } else {
        terminal_.ClearWake();
        PumpWindow();
      }
      if (terminal_.TerminationSignal() != 0) return;
      if (wake_on_key && (KeyBuffered() || break_pending_)) return;
      const std::int64_t now = Now();
      if (now >= deadline) return;
      std::int64_t timeout = std::min(deadline, sdl_.NextShowMoment()) - now;
      if (timeout <= 0) continue;  // a screen is due
      std::vector<pollfd> waits;
      if (terminal_.WakeDescriptor() >= 0) waits.push_back({terminal_.WakeDescriptor(), POLLIN, 0});
      if (wake_on_key && terminal_.KeyDescriptor() >= 0) {
        waits.push_back({terminal_.KeyDescriptor(), POLLIN, 0});
      }
      if (sdl_.WindowOpen()) {
        if (sdl_.EventDescriptor() >= 0) {
          waits.push_back({sdl_.EventDescriptor(), POLLIN, 0});
        } else {
          timeout = std::min(timeout, kWindowPollMicros);
        }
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
    if (hz == 0 && !sdl_.AudioOpen()) return;
    // Opening gives up when the user breaks or ends the program meanwhile.
    if (!sdl_.OpenAudio([this] {
          return terminal_.TerminationSignal() != 0 || break_pending_ || terminal_.BreakWaiting();
        })) {
      return;
    }
    sdl_.Speaker(Now(), hz);
  }

  bool OpenDisplay(std::string_view title, const Palette& palette) override {
    return sdl_.OpenWindow(title, palette);
  }
  void ShowScreen(const Screen& screen, const Area& changed) override {
    sdl_.Show(screen, changed, Now());
  }
  void CloseDisplay() override { sdl_.CloseWindow(); }

 private:
  void PumpWindow() {
    switch (sdl_.Pump(keys_)) {
      case SdlBackend::Request::kNone:
        break;
      case SdlBackend::Request::kBreak:
        break_pending_ = true;
        break;
      case SdlBackend::Request::kClose:
        // The user closed the program's screen, as closing its terminal
        // would: it ends at once, as on SIGHUP.
        terminal_.Terminate(SIGHUP);
        break;
    }
  }

  Terminal terminal_;
  SdlBackend sdl_;
  std::string keys_;  // typed keys, from `next_key_` on not yet taken
  std::size_t next_key_ = 0;
  bool break_pending_ = false;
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

// "--help" and "--version" as the only word: a modern tool's manners. A file
// of that name can still be given as "./--help".
bool AnswerModernOption(std::string_view name, int argc, char** argv) {
  if (argc != 2) return false;
  const std::string_view option = argv[1];
  if (option != "--help" && option != "--version") return false;
  for (const programs::ProgramInfo& info : programs::kPrograms) {
    if (info.name != name) continue;
    std::string text;
    if (option == "--version") {
      text = programs::VersionText(name, BMN_TOOLS_VERSION);
    } else {
      const bool takes_a_word = info.synopsis.find(' ') != std::string_view::npos;
      text = "Usage: " + std::string(info.synopsis) + "\n" + std::string(info.summary) + "\n" +
             (takes_a_word ? "Run without a word for its own usage text."
              : info.asks  ? "Run without options; it asks its questions itself."
                           : "It takes no options.") +
             "\nSee man " + std::string(name) + " for its " +
             (info.asks ? "questions, keys" : "keys") + ", files and exit codes.\n" +
             std::string(programs::kReportBugs);
    }
    std::fputs(text.c_str(), stdout);
    return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<Host> MakeRealHost() {
  return std::make_unique<RealHost>();
}

int RunOnRealHost(const char* name, int argc, char** argv, const std::function<void()>& program) {
  OpenClosedStandardDescriptors();
  if (AnswerModernOption(name, argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
  int code = 0;
  int signal_number = 0;
  {
    RealHost host;
    code = dos::RunProgram(host, name, std::vector<std::string>(argv, argv + argc), program);
    signal_number = host.TerminationSignal();
  }  // the terminal is restored here
  if (signal_number != 0) {
    // Killed by a signal: its parent is told so.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
  }
  return code;
}

}  // namespace host
