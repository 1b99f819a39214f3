// KOLOBROD's whole show on the real host (terminal, SDL window on a private
// Xvfb, sound if there is a device), watched through a host that records
// when each tone changes, how long each wait and each screen update takes,
// and presses a key once the show is over. Reports how far the show's
// length is from its nominal 34.7 s plus its drawing time, the tones'
// moments against the script's, and the CPU time of the whole run. With
// --stall the program is stopped (SIGSTOP) for 5 s, 10 s into the show, as
// Ctrl-Z and fg would: the show is then 5 s longer, no picture skipped.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "host/native/native_host.h"
#include "player/kolobrod.h"
#include "tests/kit/servers.h"

namespace {

double Seconds(std::int64_t micros) {
  return micros / 1e6;
}

// Forwards everything to the real host and takes notes.
class WatchingHost final : public host::Host {
 public:
  explicit WatchingHost(host::Host& real) : real_(real) {}

  bool ConsoleWrite(std::string_view text) override { return real_.ConsoleWrite(text); }
  void ConsoleColours(int f, int b) override { real_.ConsoleColours(f, b); }
  void ConsoleClear() override { real_.ConsoleClear(); }
  bool ConsoleIsScreen() override { return real_.ConsoleIsScreen(); }
  void GatherInput(host::Input& input, bool read_keys) override {
    // The first key poll after the opening beep is the first drain: the show is over.
    if (read_keys && opening_beep_ >= 0 && show_end_ < 0) show_end_ = real_.Now();
    if (KeyDue()) {
      key_given_ = true;
      input.keys += ' ';
    }
    real_.GatherInput(input, read_keys);
  }
  void LeaveKeys(std::string_view keys) override { real_.LeaveKeys(keys); }
  bool KeysTyped() override { return real_.KeysTyped(); }
  int TerminationSignal() override { return real_.TerminationSignal(); }
  bool InputEnded() override { return false; }
  std::optional<std::uint8_t> ReadStdinChar() override { return real_.ReadStdinChar(); }
  std::int64_t Now() override { return real_.Now(); }
  void WaitUntil(std::int64_t deadline, host::Input& input, bool wake_on_input) override {
    if (KeyDue()) return;
    if (wake_on_input && show_end_ >= 0) deadline = std::min(deadline, show_end_ + kKeyAfter);
    const std::int64_t start = real_.Now();
    real_.WaitUntil(deadline, input, wake_on_input);
    if (InShow()) waiting_ += real_.Now() - start;
    // A wait that woke far later than asked was stopped meanwhile.
    if (InShow() && !wake_on_input && real_.Now() - deadline > kStalled) {
      stalled_ += real_.Now() - deadline;
    }
  }
  host::TimeOfDay LocalTime() override { return real_.LocalTime(); }
  void Speaker(double hz) override {
    real_.Speaker(hz);  // the first tone opens the device: timed from when it plays
    if (opening_beep_ < 0 && hz > 0 && std::abs(hz - 100) < 1) opening_beep_ = real_.Now();
    if (InShow()) tones_.push_back({real_.Now() - opening_beep_, waiting_, hz});
  }
  bool OpenScreen(std::string_view title, const host::Palette& palette) override {
    return real_.OpenScreen(title, palette);
  }
  void ShowScreen(const host::ScreenPixels& screen, const host::Area& changed) override {
    const std::int64_t start = real_.Now();
    real_.ShowScreen(screen, changed);
    if (InShow()) showing_ += real_.Now() - start;
  }
  void CloseScreen() override { real_.CloseScreen(); }

  struct Tone {
    std::int64_t micros;  // after the opening beep
    std::int64_t waited;  // of which spent in waits
    double hz;
  };
  std::int64_t show_length() const { return show_end_ - opening_beep_; }
  std::int64_t waiting() const { return waiting_; }
  std::int64_t showing() const { return showing_; }
  const std::vector<Tone>& tones() const { return tones_; }
  std::int64_t stalled() const { return stalled_; }

 private:
  static constexpr std::int64_t kKeyAfter = 300'000;
  static constexpr std::int64_t kStalled = 100'000;
  bool InShow() const { return opening_beep_ >= 0 && show_end_ < 0; }
  bool KeyDue() { return !key_given_ && show_end_ >= 0 && real_.Now() >= show_end_ + kKeyAfter; }

  host::Host& real_;
  std::int64_t opening_beep_ = -1, show_end_ = -1;
  std::int64_t waiting_ = 0, showing_ = 0, stalled_ = 0;
  bool key_given_ = false;
  std::vector<Tone> tones_;
};

// Stops this process for `length` seconds, `after` seconds from now, from a
// process of its own, as a shell's job control would.
void StallLater(unsigned after, unsigned length) {
  const pid_t program = getpid();
  if (fork() != 0) return;
  sleep(after);
  kill(program, SIGSTOP);
  sleep(length);
  kill(program, SIGCONT);
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  const bool stall = argc > 1 && std::string_view(argv[1]) == "--stall";
  constexpr unsigned kStallSeconds = 5;
  kit::Xvfb xvfb("1024x768x24");
  if (!xvfb.started()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  xvfb.MakeDefault();
  if (chdir(BIN_DIR) != 0) return 1;  // where EGAVGA.BGI is
  const auto started = std::chrono::steady_clock::now();
  int code = 0;
  auto real = host::MakeNativeHost();
  WatchingHost watching(*real);
  if (stall) StallLater(12, kStallSeconds);  // the calibration's second, then 10 s of show
  code = dos::RunProgram(watching, "KOLOBROD", {"KOLOBROD"}, player::Kolobrod);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;

  // The opening beep's 100 ms and the script's 34.6 s, and how late the
  // stall woke the wait it fell in (the stall, less what was still to come
  // of that wait when it began): the show is that much longer, no less.
  // The tones after it come that much later too.
  const std::int64_t nominal = 34'700'000 + watching.stalled();
  const std::int64_t drawing = watching.show_length() - watching.waiting();
  std::printf("KOLOBROD, exit code %d\n", code);
  if (stall) {
    std::printf("  stopped for %u s: the wait it fell in woke %.4f s late\n", kStallSeconds,
                Seconds(watching.stalled()));
  }
  std::printf("  show, opening beep to last frame's end  %.4f s\n",
              Seconds(watching.show_length()));
  std::printf("  of which waiting                        %.4f s (nominal %.4f)\n",
              Seconds(watching.waiting()), Seconds(nominal));
  std::printf("  drawing and showing between waits       %.4f s (screen updates %.4f s)\n",
              Seconds(drawing), Seconds(watching.showing()));
  std::printf("  length - (%.1f s + drawing)              %+.2f ms (target within 5 ms)\n",
              Seconds(nominal), (watching.show_length() - nominal - drawing) / 1e3);
  // The tones against the script's nominal moments (after the opening beep's
  // 100 ms): relative to the frames, that is with the drawing before each
  // taken out, and as they fall on the clock.
  const double nominal_tones[] = {0,     100,   2500,  2520,  2720,  2920,  3120,
                                  3320,  3520,  3720,  7540,  9340,  32540, 32580,
                                  33080, 33120, 33620, 33660, 34160, 34200};
  double worst_to_frames = 0, worst_on_clock = 0;
  for (std::size_t i = 0; i < watching.tones().size() && i < std::size(nominal_tones); ++i) {
    const auto& tone = watching.tones()[i];
    worst_to_frames = std::max(worst_to_frames, std::abs(tone.waited / 1e3 - nominal_tones[i]));
    worst_on_clock = std::max(worst_on_clock, std::abs(tone.micros / 1e3 - nominal_tones[i]));
  }
  std::printf(
      "  tone changes %zu (nominal 20); farthest from nominal: %.2f ms against the\n"
      "  frames, %.2f ms on the clock (the drawing before it included)\n",
      watching.tones().size(), worst_to_frames, worst_on_clock);
  if (std::getenv("SHOW_TONES") != nullptr) {
    for (const auto& tone : watching.tones()) {
      std::printf("  tone %8.2f ms (waited %8.2f ms) %7.2f Hz\n", tone.micros / 1e3,
                  tone.waited / 1e3, tone.hz);
    }
  }
  std::printf("  CPU time %.3f s of %.1f s wall: %.2f %% (target under 1 %%)\n", cpu, wall,
              100 * cpu / wall);
  return code;
}
