// Sound heard against pictures seen, measured from outside the program.
//
// KOLOBROD plays its whole show into a private PulseAudio server's null sink
// and a private 640 x 480 Xvfb. Meanwhile the sink's monitor is recorded by
// `parec --latency-msec=5` at real-time pace and the X screen is polled with
// XShmGetImage in a tight loop; both are logged on CLOCK_MONOTONIC. The
// recording's sample clock is fitted to the monotonic clock (a line through
// the moments parec delivered its samples, laid on their earliest
// deliveries), every tone change is found in the samples, and each is
// compared with the moment its step's picture appeared, less the waits the
// script puts between the two inside the step.
//
//   av_sync                 all latencies: PULSE_LATENCY_MSEC unset, 30, 100,
//                           300, and no sound device
//   av_sync 100             only PULSE_LATENCY_MSEC=100 ("none": no device,
//                           "unset": the server's default)
//   av_sync page [SITE]     the page (build-web/site) in a real Chromium
//                           window on a 1280 x 1024 Xvfb, the show started
//                           by a click (bench/page_show.mjs)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dos/dos.h"
#include "dos/graphics.h"
#include "formats/palette.h"
#include "host/scripted/scripted_host.h"
#include "player/frames.h"
#include "player/script.h"
#include "tests/kit/e2e_support.h"
#include "tests/kit/servers.h"
#include "tests/kit/test_support.h"
#include "tests/kit/tone_finder.h"

namespace {

constexpr int kRate = 48000;
// The show: calibration (1 to 2 s), the opening beep, 34.6 s of waits.
constexpr double kShowLimitSeconds = 45;

double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

void SleepSeconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// A program of the system's (looked for on PATH), with `settings` added to
// its environment; standard input and output as `options` has them.
kit::Options Command(std::vector<std::string> words, std::vector<std::string> settings) {
  kit::Options options;
  options.args = std::move(words);
  options.environment.insert(options.environment.end(), settings.begin(), settings.end());
  options.pseudo_terminal = false;
  options.from_path = true;
  return options;
}

// parec on the sink's monitor: every sample, and when each read delivered them.
class Recorder {
 public:
  explicit Recorder(const std::string& server) {
    kit::Options options = Command({"--latency-msec=5", "-d", "bench.monitor", "--format=s16le",
                                    "--rate=48000", "--channels=1", "--raw"},
                                   {"PULSE_SERVER=" + server});
    options.read_output = true;
    parec_.emplace("parec", options);
    thread_ = std::thread([this] {
      while (!stop_) parec_->ReadAvailable(20);
    });
  }
  ~Recorder() { Finish(); }
  void Finish() {
    if (!parec_) return;
    kill(parec_->pid(), SIGTERM);
    stop_ = true;
    thread_.join();
    parec_->WaitForEnd();
    const std::string& bytes = parec_->output();
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      samples_.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                   static_cast<std::uint8_t>(bytes[i + 1]) << 8));
    }
    std::size_t read = 0;
    for (const kit::Process::Read& delivery : parec_->reads()) {
      read += delivery.bytes;
      const double seconds = std::chrono::duration<double>(delivery.at.time_since_epoch()).count();
      deliveries_.push_back({seconds, static_cast<std::int64_t>(read / 2)});
    }
    parec_.reset();
  }

  struct Delivery {
    double seconds;        // on the monotonic clock
    std::int64_t samples;  // in all, once this read was done
  };
  const std::vector<std::int16_t>& samples() const { return samples_; }
  const std::vector<Delivery>& deliveries() const { return deliveries_; }

 private:
  std::optional<kit::Process> parec_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::int16_t> samples_;
  std::vector<Delivery> deliveries_;
};

// The recording's clock: the moment sample n was at the monitor is
// start + n / rate. The rate comes from a least-squares line through the
// deliveries; the start from the earliest delivery against that line
// (a delivery is never before its samples).
struct SampleClock {
  double start = 0, rate = kRate;
  double At(double sample) const { return start + sample / rate; }
};

SampleClock FitClock(const std::vector<Recorder::Delivery>& deliveries) {
  // Skip parec's first second: the server's start-up bursts.
  std::vector<Recorder::Delivery> steady;
  for (const auto& d : deliveries) {
    if (d.seconds > deliveries.front().seconds + 1) steady.push_back(d);
  }
  double mean_n = 0, mean_t = 0;
  for (const auto& d : steady) {
    mean_n += d.samples;
    mean_t += d.seconds;
  }
  mean_n /= steady.size();
  mean_t /= steady.size();
  double nn = 0, nt = 0;
  for (const auto& d : steady) {
    nn += (d.samples - mean_n) * (d.samples - mean_n);
    nt += (d.samples - mean_n) * (d.seconds - mean_t);
  }
  SampleClock clock;
  clock.rate = nn / nt;
  clock.start = INFINITY;
  for (const auto& d : steady)
    clock.start = std::min(clock.start, d.seconds - d.samples / clock.rate);
  return clock;
}

// The X screen, polled as fast as the server answers; every change kept.
class ScreenWatcher {
 public:
  // The 640 x 480 pixels whose top left corner is at (x, y) on the X screen.
  explicit ScreenWatcher(int x = 0, int y = 0) : x_(x), y_(y) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    const int screen = DefaultScreen(display_);
    image_ =
        XShmCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen),
                        ZPixmap, nullptr, &shm_, host::kScreenWidth, host::kScreenHeight);
    shm_.shmid = shmget(IPC_PRIVATE, image_->bytes_per_line * image_->height, IPC_CREAT | 0600);
    shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    shm_.readOnly = False;
    XShmAttach(display_, &shm_);
    thread_ = std::thread([this] { Poll(); });
  }
  ~ScreenWatcher() {
    Finish();
    if (display_ == nullptr) return;
    XShmDetach(display_, &shm_);
    shmdt(shm_.shmaddr);
    shmctl(shm_.shmid, IPC_RMID, nullptr);
    XCloseDisplay(display_);
  }
  void Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  struct Change {
    double seconds;  // between the poll before and the poll that saw it
    host::ScreenPixels screen;
  };
  std::vector<Change> Changes() const {
    // Colour numbers from the window's colours; other colours as 255.
    std::map<std::uint32_t, std::uint8_t> colour_of;
    for (int i = 0; i < 16; ++i) {
      const formats::palette::Rgb& c = formats::palette::kStandardPalette[i];
      colour_of[std::uint32_t{c.red} << 16 | c.green << 8 | c.blue] = static_cast<std::uint8_t>(i);
    }
    std::vector<Change> changes;
    for (const Raw& raw : raw_) {
      Change change{raw.seconds, {}};
      for (int i = 0; i < host::kScreenWidth * host::kScreenHeight; ++i) {
        const auto found = colour_of.find(raw.pixels[i] & 0xFFFFFF);
        change.screen[i] = found == colour_of.end() ? 255 : found->second;
      }
      changes.push_back(std::move(change));
    }
    return changes;
  }
  bool started() const { return display_ != nullptr; }

 private:
  struct Raw {
    double seconds;
    std::vector<std::uint32_t> pixels;
  };
  void Poll() {
    const std::size_t count = host::kScreenWidth * host::kScreenHeight;
    std::vector<std::uint32_t> last(count, 1);  // no real pixel has alpha bits like that
    double before = MonotonicSeconds();
    while (!stop_) {
      XShmGetImage(display_, DefaultRootWindow(display_), image_, x_, y_, AllPlanes);
      const double after = MonotonicSeconds();
      const auto* pixels = reinterpret_cast<const std::uint32_t*>(image_->data);
      if (std::memcmp(pixels, last.data(), count * 4) != 0) {
        last.assign(pixels, pixels + count);
        raw_.push_back({(before + after) / 2, last});
      }
      before = after;
    }
  }
  int x_ = 0, y_ = 0;
  Display* display_ = nullptr;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::vector<Raw> raw_;
};

// The screen after each step of the script, as the player draws it.
std::vector<host::ScreenPixels> ScreensAfterEachStep() {
  std::vector<host::ScreenPixels> screens;
  host::ScriptedHost scripted;
  dos::RunProgram(scripted, "KOLOBROD", {"KOLOBROD"}, [&] {
    int driver = 0, mode = 0;
    dos::gfx::InitGraph(driver, mode, "");
    for (const player::Step& step : player::kScript) {
      player::ShowFrame(step.frame, step.x, step.y);
      screens.push_back(dos::gfx::ScreenPixels());
    }
  });
  return screens;
}

// A tone change the script makes: at `step` (from 0), after `waited` ms of
// that step's waits.
struct ScriptedChange {
  int step;
  int waited;
  double hz;
};

std::vector<ScriptedChange> ScriptedChanges() {
  std::vector<ScriptedChange> changes;
  for (std::size_t i = 0; i < player::kScript.size(); ++i) {
    int waited = 0;
    for (const player::Action& action : player::kScript[i].then) {
      if (action.what == player::Then::Wait) waited += action.value;
      if (action.what == player::Then::ToneOn) {
        changes.push_back({static_cast<int>(i), waited, 1193181.0 / (1193181 / action.value)});
      }
      if (action.what == player::Then::ToneOff) changes.push_back({static_cast<int>(i), waited, 0});
    }
  }
  return changes;
}

// The show's tones, as the speaker's divisor of the timer's clock makes them.
const std::vector<double> kShowTones = {1193181.0 / (1193181 / 30),  1193181.0 / (1193181 / 40),
                                        1193181.0 / (1193181 / 80),  1193181.0 / (1193181 / 100),
                                        1193181.0 / (1193181 / 200), 1193181.0 / (1193181 / 220)};

struct Result {
  bool ok = false;
  std::vector<double> offsets_ms;  // per scripted change
  // per change after the first, its distance from the one before against the script's
  std::vector<double> step_offsets_ms;
  double frame_drift_ms = 0;  // worst distance between frames against the script
  double cpu_percent = 0;
  double fitted_ppm = 0;
  int frames_matched = 0;
  double show_drift_ms = 0;  // the show's length heard, against the script's
  double step_drift_ms = 0;  // the worst distance between two changes heard, against the script's
  double tone_drift_ms = 0;  // of those, the worst while a tone sounds
  // The page's: each change heard against when the page expected it heard.
  std::vector<double> sound_errors_ms;
};

// How far CLOCK_REALTIME is ahead of CLOCK_MONOTONIC, in seconds.
double RealtimeAhead() {
  timespec real{}, mono{};
  clock_gettime(CLOCK_REALTIME, &real);
  clock_gettime(CLOCK_MONOTONIC, &mono);
  return (real.tv_sec - mono.tv_sec) + (real.tv_nsec - mono.tv_nsec) / 1e9;
}

// Each step's picture against its tone changes, into `result`.
// `expected_heard`: the page's, when it expected each change heard (every
// change, the opening beep's too; NAN where it did not say), on the
// monotonic clock.
void Analyse(const std::vector<ScreenWatcher::Change>& changes, const Recorder& recorder,
             const std::vector<host::ScreenPixels>& expected, bool with_sound, Result& result,
             const std::vector<double>& expected_heard = {}) {
  // When each step's picture appeared: the first screen equal to the one
  // the player has after that step (steps without waits are seen together
  // with the next one that has).
  std::vector<double> appeared(player::kScript.size(), NAN);
  // A step that leaves the screen as the one before it left it shows nothing new.
  std::size_t from = 0;
  const host::ScreenPixels* before = nullptr;
  for (std::size_t step = 0; step < player::kScript.size(); ++step) {
    if (player::kScript[step].then[0].what == player::Then::Nothing) continue;
    const bool unchanged = before != nullptr && *before == expected[step];
    before = &expected[step];
    if (unchanged) continue;
    for (std::size_t c = from; c < changes.size(); ++c) {
      if (changes[c].screen == expected[step]) {
        appeared[step] = changes[c].seconds;
        from = c + 1;
        ++result.frames_matched;
        break;
      }
    }
  }
  // Distances between frames against the script's waits.
  double last_seen = NAN;
  int waited_since = 0;
  for (std::size_t step = 0; step < player::kScript.size(); ++step) {
    if (!std::isnan(appeared[step]) && !std::isnan(last_seen)) {
      result.frame_drift_ms = std::max(result.frame_drift_ms,
                                       std::abs((appeared[step] - last_seen) * 1e3 - waited_since));
    }
    if (!std::isnan(appeared[step])) {
      last_seen = appeared[step];
      waited_since = 0;
    }
    for (const player::Action& action : player::kScript[step].then) {
      if (action.what == player::Then::Wait) waited_since += action.value;
    }
  }
  if (!with_sound) {
    result.ok = result.frames_matched > 0;
    return;
  }

  const SampleClock clock = FitClock(recorder.deliveries());
  result.fitted_ppm = (clock.rate / kRate - 1) * 1e6;
  std::vector<kit::ToneChange> heard = kit::FindToneChanges(recorder.samples(), kRate, kShowTones);
  const std::vector<ScriptedChange> scripted = ScriptedChanges();
  // The opening beep (100 Hz and its end) comes before the script.
  if (heard.size() != scripted.size() + 2) {
    std::fprintf(stderr, "  %zu tone changes heard, %zu expected\n", heard.size(),
                 scripted.size() + 2);
    for (const auto& h : heard) std::fprintf(stderr, "    %.1f %.2f\n", h.sample, h.hz);
    return;
  }
  if (expected_heard.size() == heard.size()) {
    for (std::size_t i = 2; i < heard.size(); ++i) {
      result.sound_errors_ms.push_back((clock.At(heard[i].sample) - expected_heard[i]) * 1e3);
    }
  }
  heard.erase(heard.begin(), heard.begin() + 2);
  for (std::size_t i = 0; i < scripted.size(); ++i) {
    const double seen = appeared[scripted[i].step];
    if (std::abs(heard[i].hz - scripted[i].hz) > 0.5) {
      std::fprintf(stderr, "  change %zu: %.2f Hz heard, %.2f expected\n", i, heard[i].hz,
                   scripted[i].hz);
      return;
    }
    result.offsets_ms.push_back((clock.At(heard[i].sample) - seen) * 1e3 - scripted[i].waited);
  }
  // The show's length and each change's distance from the one before, as
  // heard against the script's waits.
  std::vector<double> scheduled_ms;
  for (const ScriptedChange& change : scripted) {
    double at = change.waited;
    for (int step = 0; step < change.step; ++step) {
      for (const player::Action& action : player::kScript[step].then) {
        if (action.what == player::Then::Wait) at += action.value;
      }
    }
    scheduled_ms.push_back(at);
  }
  const auto heard_ms = [&](std::size_t i) { return heard[i].sample / clock.rate * 1e3; };
  result.show_drift_ms =
      (heard_ms(scripted.size() - 1) - heard_ms(0)) - (scheduled_ms.back() - scheduled_ms.front());
  for (std::size_t i = 1; i < scripted.size(); ++i) {
    const double off = (heard_ms(i) - heard_ms(i - 1)) - (scheduled_ms[i] - scheduled_ms[i - 1]);
    result.step_offsets_ms.push_back(off);
    if (std::abs(off) > std::abs(result.step_drift_ms)) result.step_drift_ms = off;
    // While a tone sounds: the tone's length.
    if (scripted[i - 1].hz > 0 && std::abs(off) > std::abs(result.tone_drift_ms)) {
      result.tone_drift_ms = off;
    }
  }
  result.ok = true;
}

Result Run(const std::string& latency, const kit::SoundServer& server,
           const std::vector<host::ScreenPixels>& expected) {
  Result result;
  const bool with_sound = latency != "none";
  Recorder recorder(server.address());
  SleepSeconds(0.5);
  ScreenWatcher watcher;
  if (!watcher.started()) {
    std::fprintf(stderr, "cannot open the X display\n");
    return result;
  }
  kit::Options options = kit::InFolder(BIN_DIR);
  options.pseudo_terminal = false;
  options.environment.push_back("SDL_AUDIODRIVER=pulseaudio");
  options.environment.push_back("BMN_SOUND=on");  // the sound is what is measured, over SSH too
  options.environment.push_back("PULSE_SERVER=" +
                                (with_sound ? server.address() : std::string("unix:/nonexistent")));
  if (latency == "unset" || latency == "none") {
    options.unset.push_back("PULSE_LATENCY_MSEC");
  } else {
    options.environment.push_back("PULSE_LATENCY_MSEC=" + latency);
  }
  const double started = MonotonicSeconds();
  kit::Process player("KOLOBROD", options);
  // The show is over once the last step's screen is up; a second later the
  // program is told to end (it would wait for a key).
  while (MonotonicSeconds() - started <= kShowLimitSeconds) SleepSeconds(0.5);
  kill(player.pid(), SIGTERM);
  player.WaitForEnd();
  const double ended = MonotonicSeconds();
  const rusage& usage = player.usage();
  watcher.Finish();
  recorder.Finish();
  const double wall = ended - started;
  result.cpu_percent = 100 *
                       (usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                        usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6) /
                       wall;

  Analyse(watcher.Changes(), recorder, expected, with_sound, result);
  return result;
}

// The show in the page: bench/page_show.mjs opens it in a real Chromium
// window on this display, with this sound server, and says where the
// program's screen will be; the screen there is polled from the start.
Result RunPage(const kit::SoundServer& server, const std::vector<host::ScreenPixels>& expected,
               const std::string& site) {
  Result result;
  kit::Options options = Command({std::string(SOURCE_DIR) + "/bench/page_show.mjs", site},
                                 {"PULSE_SERVER=" + server.address()});
  options.input_later = true;
  options.read_output = true;
  kit::Process page("node", options);
  // What the page says on a line of its own after `word`.
  const auto said = [&](const std::string& word, std::chrono::seconds limit) -> std::string {
    if (!page.WaitForNext(word, limit) || !page.WaitForNext("\n", std::chrono::seconds(5))) {
      return "";
    }
    const std::string& out = page.output();
    const std::size_t end = out.rfind('\n');
    const std::size_t from = out.rfind(word, end);
    return out.substr(from, end - from);
  };
  int x = -1, y = -1;
  if (std::sscanf(said("screen ", std::chrono::seconds(60)).c_str(), "screen %d %d", &x, &y) != 2) {
    std::fprintf(stderr,
                 "the page did not open (is the page built, and npm ci done in tests/browser?)\n");
    return result;
  }
  Recorder recorder(server.address());
  SleepSeconds(0.5);
  ScreenWatcher watcher(x, y);
  page.Type("go\n");
  // The page says the browser's CPU once the show is over.
  std::sscanf(said("cpu ", std::chrono::seconds(600)).c_str(), "cpu %lf", &result.cpu_percent);
  watcher.Finish();
  recorder.Finish();
  page.EndInput();
  page.WaitForEnd();
  // The page's expectations, from its wall clock to the monotonic one.
  const double ahead = RealtimeAhead();
  std::vector<double> expected_heard;
  const std::string& out = page.output();
  for (std::size_t at = out.find("expected "); at != std::string::npos;
       at = out.find("expected ", at + 1)) {
    double seconds = NAN;
    if (std::sscanf(out.c_str() + at, "expected %lf", &seconds) != 1) seconds = NAN;
    expected_heard.push_back(seconds - ahead);
  }
  Analyse(watcher.Changes(), recorder, expected, true, result, expected_heard);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> latencies = {"unset", "30", "100", "300", "none"};
  if (argc > 1) latencies.assign(argv + 1, argv + argc);
  // "page [SITE]": the page instead, in a real browser window.
  const bool in_page = latencies[0] == "page";
  const std::string site = in_page && latencies.size() > 1
                               ? std::filesystem::absolute(latencies[1]).string()
                               : std::string(SOURCE_DIR) + "/build-web/site";
  if (in_page) latencies = {"page"};
  const kit::TempFolder temporary;  // the sound server's home and socket
  const std::filesystem::path folder = temporary.path();
  kit::Xvfb xvfb(in_page ? "1280x1024x24" : "640x480x24");
  if (!xvfb.started()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  xvfb.MakeDefault();
  // One null sink, "bench", whose monitor is recorded.
  kit::SoundServer server(folder, "sink_name=bench rate=48000 channels=1");
  if (!server.started()) {
    std::fprintf(stderr,
                 "pulseaudio did not start (apt-get install pulseaudio pulseaudio-utils)\n");
    return 1;
  }
  if (chdir(BIN_DIR) != 0) return 1;
  const std::vector<host::ScreenPixels> expected = ScreensAfterEachStep();
  const bool list = std::getenv("AV_SYNC_LIST") != nullptr;
  int failures = 0;
  std::printf("KOLOBROD: each tone change heard minus its step's picture seen (ms)\n");
  std::printf("%-24s %8s %8s %8s %10s %8s %8s %8s %8s %8s\n", "PULSE_LATENCY_MSEC", "mean", "worst",
              "frames", "frame gap", "CPU %", "ppm", "show", "step", "tone");
  for (const std::string& latency : latencies) {
    const Result result =
        in_page ? RunPage(server, expected, site) : Run(latency, server, expected);
    if (!result.ok) {
      std::printf("%-24s failed (%d frames seen)\n", latency.c_str(), result.frames_matched);
      ++failures;
      continue;
    }
    double mean = 0, worst = 0;
    for (double offset : result.offsets_ms) {
      mean += offset;
      if (std::abs(offset) > std::abs(worst)) worst = offset;
    }
    if (!result.offsets_ms.empty()) mean /= result.offsets_ms.size();
    // bench/page_show.mjs drives Firefox where PAGE_BROWSER says so.
    const char* browser = std::getenv("PAGE_BROWSER");
    const bool firefox = browser != nullptr && std::string(browser) == "firefox";
    const std::string label = latency == "none" ? "no sound device"
                              : latency == "page"
                                  ? (firefox ? "the page, in Firefox" : "the page, in Chromium")
                                  : latency;
    if (result.offsets_ms.empty()) {
      std::printf("%-24s %8s %8s %8d %10.2f %8.2f %8s\n", label.c_str(), "-", "-",
                  result.frames_matched, result.frame_drift_ms, result.cpu_percent, "-");
    } else {
      std::printf("%-24s %+8.2f %+8.2f %8d %10.2f %8.2f %+8.1f %+8.2f %+8.2f %+8.2f\n",
                  label.c_str(), mean, worst, result.frames_matched, result.frame_drift_ms,
                  result.cpu_percent, result.fitted_ppm, result.show_drift_ms, result.step_drift_ms,
                  result.tone_drift_ms);
    }
    // The page's own view: the sound against when it expected it heard;
    // the pictures' share of the offset is the rest.
    double sound_mean = 0, sound_worst = 0;
    for (double error : result.sound_errors_ms) {
      sound_mean += error;
      if (std::abs(error) > std::abs(sound_worst)) sound_worst = error;
    }
    if (!result.sound_errors_ms.empty()) {
      sound_mean /= result.sound_errors_ms.size();
      std::printf("%-24s sound heard minus when the page expected it: mean %+.2f, worst %+.2f ms\n",
                  "", sound_mean, sound_worst);
    }
    if (list) {
      for (std::size_t i = 0; i < result.offsets_ms.size(); ++i) {
        std::printf("    change %2zu  %+8.2f", i, result.offsets_ms[i]);
        if (i < result.sound_errors_ms.size())
          std::printf("  sound %+8.2f", result.sound_errors_ms[i]);
        if (i > 0 && i <= result.step_offsets_ms.size())
          std::printf("  step %+8.2f", result.step_offsets_ms[i - 1]);
        std::printf("\n");
      }
    }
    std::fflush(stdout);
  }
  std::printf(
      "frames: steps whose picture was seen (80 have waits of their own); frame gap: worst\n"
      "distance between two seen pictures against the script's waits between them; show: the\n"
      "show's length heard against the script's; step: the worst distance between two tone\n"
      "changes heard against the script's; tone: of those, the worst while a tone sounds\n");
  std::filesystem::remove_all(folder);
  return failures == 0 ? 0 : 1;
}
