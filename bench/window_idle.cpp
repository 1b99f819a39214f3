// What a window that waits for a key costs: GLYADELO showing the sample
// picture at scale 2 on its own Xvfb display, measured over ten seconds of
// waiting (CPU share of one core, wake-ups, threads, peak memory).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/kit/e2e_support.h"
#include "tests/kit/servers.h"

namespace {

using namespace std::chrono_literals;

// User plus system time of a process, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// A field of /proc/PID/status summed over the threads (or the process's own).
long StatusField(const std::filesystem::path& status_file, const std::string& name) {
  std::ifstream in(status_file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  }
  return 0;
}

long ContextSwitches(pid_t pid) {
  long total = 0;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    total += StatusField(task.path() / "status", "voluntary_ctxt_switches") +
             StatusField(task.path() / "status", "nonvoluntary_ctxt_switches");
  }
  return total;
}

int Threads(pid_t pid) {
  int count = 0;
  for ([[maybe_unused]] const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    ++count;
  }
  return count;
}

}  // namespace

int main() {
  // A display of its own, large enough for the window's scale 2.
  kit::Xvfb xvfb("1600x1200x24");
  if (!xvfb.started()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  xvfb.MakeDefault();

  kit::Options options = kit::InFolder(BIN_DIR, {"SAMPLE.BMN"});
  options.pseudo_terminal = false;
  options.input_later = true;  // no key comes while it waits
  kit::Process glyadelo("GLYADELO", options);
  const int viewer = glyadelo.pid();
  if (std::system(
          "timeout 10 xdotool search --sync --onlyvisible --class '^GLYADELO$' >/dev/null") != 0) {
    std::fprintf(stderr, "GLYADELO's window did not appear\n");
  }
  std::this_thread::sleep_for(1s);

  const auto window = std::string("/proc/") + std::to_string(viewer) + "/status";
  const long ticks_before = CpuTicks(viewer);
  const long switches_before = ContextSwitches(viewer);
  const auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(10s);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const long ticks = CpuTicks(viewer) - ticks_before;
  const long switches = ContextSwitches(viewer) - switches_before;
  const int threads = Threads(viewer);
  const long peak_kilobytes = StatusField(window, "VmHWM");

  kill(viewer, SIGTERM);
  glyadelo.WaitForEnd();

  const double cpu_percent = 100.0 * ticks / sysconf(_SC_CLK_TCK) / seconds;
  std::printf("GLYADELO waiting with its window open (scale 2, Xvfb 1600x1200):\n");
  std::printf("  CPU                 %.2f %% of one core (target under 0.5 %%)\n", cpu_percent);
  std::printf("  wake-ups            %.1f per second\n", switches / seconds);
  std::printf("  threads             %d\n", threads);
  std::printf("  peak memory         %.1f MB (target under 40 MB)\n", peak_kilobytes / 1024.0);
  return 0;
}
