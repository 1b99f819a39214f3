// The real host: terminal back end and SDL back end behind the host interface.
#include "real_host.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "dos.h"
#include "host.h"
#include "sdl_backend.h"
#include "terminal.h"

namespace host {
namespace {

// While a window is open the wait wakes this often to keep it live.
constexpr std::int64_t kWindowPollMicros = 4000;

// Merges the terminal's and the window's input into one key queue and one break flag. TakeKey,
// KeyBuffered, TakeBreak and WaitUntil call Gather first, so they judge by what has arrived up to
// that moment. WaitUntil sleeps in ppoll between such rounds, and its deadlines are on the clock
// that Now reads.
class RealHost final : public Host {
 public:
  bool ConsoleWrite(std::string_view text) override { return terminal_.Write(text); }
  void ConsoleColours(int foreground, int background) override {
    terminal_.Colours(foreground, background);
  }
  void ConsoleClear() override { terminal_.Clear(); }

  std::optional<std::uint8_t> TakeKey() override {
    Gather();
    if (keys_.empty()) return std::nullopt;
    const auto key = static_cast<std::uint8_t>(keys_.front());
    keys_.erase(0, 1);
    return key;
  }
  bool KeyBuffered() override {
    Gather();
    return !keys_.empty();
  }
  // Reading the flag clears it, so several breaks before one call count as one.
  bool TakeBreak() override {
    Gather();
    const bool pending = break_pending_;
    break_pending_ = false;
    return pending;
  }
  // An open window can still deliver keys after the terminal's input has ended.
  bool InputEnded() override { return terminal_.InputEnded() && !sdl_.WindowOpen(); }
  std::optional<std::uint8_t> ReadStdinChar() override {
    auto character = terminal_.ReadCookedChar();
    if (terminal_.TakeBreak()) break_pending_ = true;
    return character;
  }

  std::int64_t Now() override {
    using namespace std::chrono;
    // The steady clock never jumps when the wall clock is set, so deadlines stay valid.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
  }

  void WaitUntil(std::int64_t deadline, bool wake_on_key) override {
    for (;;) {
      Gather();
      // Without `wake_on_key`, keys and breaks keep collecting while the wait runs its full
      // length.
      if (wake_on_key && (!keys_.empty() || break_pending_)) return;
      const std::int64_t now = Now();
      if (now >= deadline) return;
      std::int64_t timeout = deadline - now;
      // The window has no descriptor among `waits`, so short sleeps bring the loop back to Gather.
      if (sdl_.WindowOpen()) timeout = std::min(timeout, kWindowPollMicros);
      const std::int64_t escape = terminal_.EscapeTimeoutMicros();
      if (escape >= 0) timeout = std::min(timeout, escape);
      std::vector<pollfd> waits;
      if (terminal_.KeyDescriptor() >= 0) waits.push_back({terminal_.KeyDescriptor(), POLLIN, 0});
      if (terminal_.WakeDescriptor() >= 0) waits.push_back({terminal_.WakeDescriptor(), POLLIN, 0});
      // 1,500,000 microseconds become 1 s and 500,000,000 ns.
      const timespec span{static_cast<time_t>(timeout / 1'000'000),
                          static_cast<long>(timeout % 1'000'000 * 1000)};
      const int ready = ppoll(waits.data(), waits.size(), &span, nullptr);
      // A sleep cut short by the window limit or the deadline also returns 0, so the elapsed time
      // decides whether the escape wait is over.
      if (ready == 0 && escape >= 0 && Now() - now >= escape) terminal_.EscapeTimedOut(keys_);
    }
  }

  TimeOfDay LocalTime() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // The last field is hundredths of a second: 987,654,321 ns gives 98.
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10'000'000)};
  }

  // The change is stamped with the clock WaitUntil uses, so a tone's length follows the program's
  // waits.
  void Speaker(double hz) override { sdl_.Speaker(Now(), hz); }

  bool OpenDisplay(std::string_view title, const Palette& palette) override {
    return sdl_.OpenWindow(title, palette);
  }
  void ShowScreen(const Screen& screen) override { sdl_.Show(screen); }
  void CloseDisplay() override { sdl_.CloseWindow(); }

 private:
  // Collects whatever the terminal and the window have delivered.
  void Gather() {
    // Cleared before the reads: clearing afterwards could lose a wake that came in between.
    terminal_.ClearWake();
    terminal_.ReadKeys(keys_);
    if (terminal_.TakeBreak()) break_pending_ = true;
    if (sdl_.Pump(keys_)) break_pending_ = true;
  }

  Terminal terminal_;
  SdlBackend sdl_;
  std::string keys_;
  bool break_pending_ = false;
};

}  // namespace

int RunOnRealHost(const char* name, int argc, char** argv, const std::function<void()>& program) {
  RealHost host;
  return dos::RunProgram(host, name, std::vector<std::string>(argv, argv + argc), program);
}

}  // namespace host
