// A private Xvfb display for benchmarks that open a window.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace bench {

// Runs a virtual X server as a child process, reads the display number it picked from a temporary
// file and points this process's environment at it, so windows must be opened after construction
// and within the object's life.
class Xvfb {
 public:
  explicit Xvfb(const char* screen) {
    char file[] = "/tmp/bench-xvfb-XXXXXX";
    const int descriptor = mkstemp(file);
    file_ = file;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(descriptor, 3);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      // Reached only when exec fails; _exit skips the exit handlers and stdio buffers copied from
      // the parent.
      _exit(127);
    }
    close(descriptor);
    std::string display;
    // Waits about ten seconds at most; without a number, started() stays false and the environment
    // is unchanged.
    for (int i = 0; i < 100 && display.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::ifstream in(file_);
      std::getline(in, display);
    }
    if (!display.empty()) {
      setenv("DISPLAY", (":" + display).c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");
      started_ = true;
    }
  }
  ~Xvfb() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    unlink(file_.c_str());
  }
  bool started() const { return started_; }

 private:
  pid_t pid_ = -1;
  std::string file_;
  bool started_ = false;
};

}  // namespace bench
