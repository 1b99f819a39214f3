// tmux's own client run with a fixed command line and nothing else: its
// output read for a short while, the client killed if it hangs.
#include "host/terminal/tmux.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/monotonic_clock.h"

extern char** environ;

namespace host {
namespace {

// The most of tmux's answer read: one short line.
constexpr std::size_t kMostAnswer = 256;
// The most a pane's position is believed to be, in cells.
constexpr int kMostCells = 10000;

int Number(std::string_view text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return std::clamp(value, 0, kMostCells);
}

}  // namespace

std::optional<TmuxPane> AskTmux(std::int64_t timeout_micros) {
  if (std::getenv("TMUX") == nullptr) return std::nullopt;
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char tmux[] = "tmux", display[] = "display-message", print[] = "-p";
  char format[] = "#{allow-passthrough} #{pane_top} #{pane_left} #{status} #{status-position}";
  char* argv[] = {tmux, display, print, format, nullptr};
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, "tmux", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  std::string answer;
  if (spawned == 0) {
    const std::int64_t deadline = MonotonicMicros() + timeout_micros;
    for (;;) {
      const std::int64_t left = deadline - MonotonicMicros();
      if (left <= 0 || answer.size() >= kMostAnswer) break;
      pollfd ready{pipe_ends[0], POLLIN, 0};
      const int polled = poll(&ready, 1, static_cast<int>((left + 999) / 1000));
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) break;
      char chunk[kMostAnswer];
      const ssize_t got = read(pipe_ends[0], chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      answer.append(chunk, static_cast<std::size_t>(got));
    }
    kill(child, SIGKILL);  // gone already, unless it hangs
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  close(pipe_ends[0]);
  // "1 16 0 on bottom": the passthrough flag, the pane's top and left,
  // the status line (off, on, or its number of lines) and where it is.
  if (answer.empty() || answer.back() != '\n') return std::nullopt;
  std::vector<std::string_view> words;
  std::string_view rest(answer.data(), answer.size() - 1);
  while (!rest.empty()) {
    const std::size_t space = std::min(rest.find(' '), rest.size());
    words.push_back(rest.substr(0, space));
    rest.remove_prefix(std::min(space + 1, rest.size()));
  }
  if (words.size() != 5) return std::nullopt;
  TmuxPane pane;
  pane.passes_through = words[0] == "1" || words[0] == "on" || words[0] == "all";
  pane.top = Number(words[1]);
  pane.left = Number(words[2]);
  if (words[4] == "top" && words[3] != "off" && words[3] != "0") {
    pane.top += words[3] == "on" ? 1 : std::clamp(Number(words[3]), 1, 5);
  }
  return pane;
}

}  // namespace host
