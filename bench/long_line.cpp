// A long line into PERELIVA: megabytes of blanks before the answers, through
// a pipe (read as keys by its first question, which waits for a 1 or a 3),
// and typed into a pseudo-terminal as the answer to its width question (a
// typed line keeps its first 127 characters, echoed; the number follows on
// a line of its own). Reports the program's own CPU time for the
// line, less that of a run with a short answer, per 10 MB.
//
//   long_line            lines of 1, 10, 50 and 200 MB
//   long_line 20         one line of 20 MB
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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
  int to_program = -1, from_program = -1;
  pid_t child = -1;
  if (typed) {
    winsize size{25, 80, 0, 0};
    child = forkpty(&to_program, nullptr, nullptr, &size);
    from_program = to_program;
  } else {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return {};
    child = fork();
    if (child == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      for (const int end : {in[0], in[1], out[0], out[1]}) close(end);
    } else {
      close(in[0]);
      close(out[1]);
      to_program = in[1];
      from_program = out[0];
    }
  }
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("LANG", "C.UTF-8", 1);
    const std::string program = std::string(BIN_DIR) + "/PERELIVA";
    execl(program.c_str(), program.c_str(), "A.BMP", static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto start = Clock::now();
  // A writer thread types or pipes the input; this one takes the output.
  std::thread writer([=] {
    const auto put = [&](std::string_view bytes) {
      while (!bytes.empty()) {
        const ssize_t done = write(to_program, bytes.data(), bytes.size());
        if (done <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(done));
      }
    };
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };
    const std::string chunk(1 << 16, ' ');
    if (typed) pause();
    if (typed) {
      // Each answer once its question has been up a while (the program
      // drops keys typed ahead of some questions); Enter is a carriage
      // return. A typed line keeps only its first 127 characters, so the
      // number comes on a line of its own.
      put("1");
      pause();
    }
    for (std::size_t left = blanks; left > 0;) {
      const std::size_t now = std::min(left, chunk.size());
      put(std::string_view(chunk).substr(0, now));
      left -= now;
    }
    if (typed) {
      for (const char* answer : {"\r4\r", "4\r", "0\r", "1"}) {
        put(answer);
        pause();
      }
    } else {
      put(kRestOfAnswers);
      close(to_program);
    }
  });
  char sink[1 << 16];
  while (read(from_program, sink, sizeof sink) > 0) {
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  writer.join();
  close(from_program);
  Run run;
  run.wall = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpu = CpuSeconds(usage);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
