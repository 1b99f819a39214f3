// A long line into PERELIVA: megabytes of blanks before the answers, through
// a pipe (read as keys by its first question, which waits for a 1 or a 3),
// and typed into a pseudo-terminal as the answer to its width question (a
// typed line keeps its first 127 characters, echoed; the number follows on
// a line of its own). Reports the program's own CPU time for the
// line, less that of a run with a short answer, per 10 MB.
//
//   long_line            lines of 1, 10, 50 and 200 MB
//   long_line 20         one line of 20 MB
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/kit/e2e_support.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kRestOfAnswers[] = "1\n4\n4\n0\n1\n";

struct Run {
  double wall = 0, cpu = 0;
  bool ok = false;
};

double CpuSeconds(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

// Feeds `blanks` blanks and the answers to PERELIVA's standard input, through
// a pipe or typed into a pseudo-terminal, and takes whatever it shows.
Run Convert(const std::filesystem::path& folder, std::size_t blanks, bool typed) {
  kit::Options options = kit::InFolder(folder, {"A.BMP"});
  options.pseudo_terminal = typed;
  if (!typed) options.standard_input = std::string(blanks, ' ') + kRestOfAnswers;
  const auto start = Clock::now();
  kit::Process pereliva("PERELIVA", options);
  // Typed: another thread types while this one takes what the program shows.
  std::thread typist([&] {
    if (!typed) return;
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };
    // Each answer once its question has been up a while (the program drops
    // keys typed ahead of some questions); Enter is a carriage return. A
    // typed line keeps only its first 127 characters, so the number comes
    // on a line of its own.
    pause();
    pereliva.Type("1");
    pause();
    const std::string chunk(1 << 16, ' ');
    for (std::size_t left = blanks; left > 0;) {
      const std::size_t now = std::min(left, chunk.size());
      pereliva.Type(std::string_view(chunk).substr(0, now));
      left -= now;
    }
    for (const char* answer : {"\r4\r", "4\r", "0\r", "1"}) {
      pereliva.Type(answer);
      pause();
    }
  });
  const std::optional<int> code = pereliva.Wait(std::chrono::minutes(10));
  typist.join();
  Run run;
  run.wall = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpu = CpuSeconds(pereliva.usage());
  run.ok = code == 0;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> megabytes = {1, 10, 50, 200};
  if (argc > 1) {
    megabytes.clear();
    for (int i = 1; i < argc; ++i) megabytes.push_back(std::atof(argv[i]));
  }
  const auto folder = std::filesystem::temp_directory_path() / "long-line-bench";
  std::filesystem::create_directories(folder);
  {
    std::ofstream picture(folder / "A.BMP", std::ios::binary);
    picture << std::string(2000, '\x11');
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("%-8s %-10s %10s %10s %14s\n", "line", "way", "wall s", "CPU s", "CPU per 10 MB");
  for (const bool typed : {false, true}) {
    const Run base = Convert(folder, 0, typed);
    for (const double size : megabytes) {
      const auto blanks = static_cast<std::size_t>(size * 1e6);
      const Run run = Convert(folder, blanks, typed);
      const double cpu = run.cpu - base.cpu;
      std::printf("%5.0f MB %-10s %10.2f %10.3f %12.3f s%s\n", size, typed ? "typed" : "piped",
                  run.wall, cpu, cpu / (size / 10), run.ok && base.ok ? "" : "  (failed)");
    }
  }
  std::filesystem::remove_all(folder);
  return 0;
}
