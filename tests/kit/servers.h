// The servers a test or a benchmark starts for itself: a private Xvfb
// display and a private PulseAudio sound server, each ended with its object.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace kit {

class Xvfb {
 public:
  // `screen`: as Xvfb's -screen takes it, "1024x768x24".
  explicit Xvfb(const std::string& screen);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool started() const { return !display_.empty(); }
  // ":N", for DISPLAY.
  const std::string& display() const { return display_; }
  // Makes it the display of this process and of what it starts.
  void MakeDefault() const;
  // Ends it at once, under whatever has a window on it.
  void Kill();

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class SoundServer {
 public:
  // `pulseaudio -n` with its socket, home and configuration in `folder` and
  // one null sink made with `sink_arguments` ("sink_name=bench rate=48000").
  SoundServer(const std::filesystem::path& folder, const std::string& sink_arguments = "");
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  bool started() const;
  // For PULSE_SERVER.
  std::string address() const { return "unix:" + socket_.string(); }
  pid_t pid() const { return pid_; }

 private:
  std::filesystem::path socket_;
  pid_t pid_ = -1;
};

}  // namespace kit
