// Private Xvfb and PulseAudio servers: see servers.h.
#include "tests/kit/servers.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace kit {
namespace {

// Starts Xvfb and PulseAudio as child processes and ends each with the object that owns it. Xvfb
// reports its display number through a pipe, while PulseAudio is polled for until its socket file
// appears. Ending a server signals it, reaps it and sets its pid to -1, so a destructor that runs
// after an earlier kill does nothing.
void End(pid_t& pid, int signal_number) {
  if (pid <= 0) return;
  kill(pid, signal_number);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace

Xvfb::Xvfb(const std::string& screen) {
  int display_pipe[2];
  if (pipe(display_pipe) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(display_pipe[0]);
    // Xvfb writes the display's number there once it takes connections.
    const std::string descriptor = std::to_string(display_pipe[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", descriptor.c_str(), "-screen", "0", screen.c_str(),
           "-nolisten", "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(display_pipe[1]);
  // The number and its newline come in two writes: the pipe is closed only
  // after the newline, or Xvfb dies of writing it to a closed pipe.
  std::string number;
  char byte = 0;
  while (pid_ > 0 && number.size() < 16 && read(display_pipe[0], &byte, 1) == 1 && byte != '\n') {
    number += byte;
  }
  if (byte == '\n' && !number.empty()) display_ = ":" + std::to_string(std::atoi(number.c_str()));
  close(display_pipe[0]);
}

Xvfb::~Xvfb() {
  End(pid_, SIGTERM);
}

void Xvfb::MakeDefault() const {
  setenv("DISPLAY", display_.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
}

void Xvfb::Kill() {
  End(pid_, SIGKILL);
}

SoundServer::SoundServer(const std::filesystem::path& folder, const std::string& sink_arguments)
    : socket_(folder / "native") {
  pid_ = fork();
  if (pid_ == 0) {
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) {
      setenv(name, folder.c_str(), 1);
    }
    const std::string protocol =
        "-Lmodule-native-protocol-unix auth-anonymous=1 socket=" + socket_.string();
    const std::string sink = "-Lmodule-null-sink " + sink_arguments;
    execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
           "--use-pid-file=no", "--log-target=stderr", "--log-level=0", protocol.c_str(),
           sink.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Waits up to 100 * 50 ms, about five seconds, for the socket. Running out of tries is no error
  // here; started() tells the caller.
  for (int tries = 0; tries < 100 && !started(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The socket comes before the sink is ready to record from.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

SoundServer::~SoundServer() {
  // A server a test stopped (SIGSTOP) ends as well.
  End(pid_, SIGKILL);
}

bool SoundServer::started() const {
  return std::filesystem::exists(socket_);
}

}  // namespace kit
