// Pseudo-terminal processes and XWD screenshots for the end-to-end tests.
#include "tests/kit/e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace kit {
namespace {

using Clock = std::chrono::steady_clock;

// The caller must make sure that four bytes exist from this position on; nothing is checked here.
std::uint32_t BigEndian32(const std::vector<unsigned char>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

}  // namespace

Options InFolder(const std::filesystem::path& folder, std::vector<std::string> args) {
  Options options;
  options.folder = folder;
  options.args = std::move(args);
  return options;
}

std::string BinPath(const std::string& program) {
  return std::string(BIN_DIR) + "/" + program;
}

// Starts the program on a pseudo-terminal or on pipes. On a terminal, one descriptor carries both
// directions; with pipes, terminal_ is the end that output is read from and input_ the end that is
// written to. The command is the wrapper's words, then the program, then its arguments.
Process::Process(const std::string& program, const Options& options) {
  const std::string path =
      program.find('/') == std::string::npos && !options.from_path ? BinPath(program) : program;
  std::vector<std::string> argv_strings = options.wrapper;
  argv_strings.push_back(path);
  argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
  int input[2] = {-1, -1}, output[2] = {-1, -1};
  if (options.pseudo_terminal) {
    winsize size{options.rows, options.columns, 0, 0};
    pid_ = forkpty(&terminal_, nullptr, nullptr, &size);
  } else {
    // Close-on-exec matters for the child's copy of the writing end: if the program kept it, it
    // would never see the end of its own input. The copies made by dup2 below do not carry the
    // flag, so the standard streams survive.
    if (pipe2(input, O_CLOEXEC) != 0) return;
    if (options.read_output && pipe2(output, O_CLOEXEC) != 0) return;
    pid_ = fork();
  }
  if (pid_ == 0) {
    if (!options.pseudo_terminal) {
      dup2(input[0], STDIN_FILENO);
      // Opened before the change of folder below, so a relative output path counts from the test's
      // own folder.
      const int out = options.read_output ? output[1]
                                          : open(options.standard_output.c_str(),
                                                 O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0) _exit(126);
      dup2(out, STDOUT_FILENO);
    }
    // Names are removed before settings are made, so a name in both lists ends up set.
    for (const std::string& name : options.unset) unsetenv(name.c_str());
    for (const std::string& setting : options.environment) {
      const auto equals = setting.find('=');
      setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    if (chdir(options.folder.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (std::string& arg : argv_strings) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when the program could not be started; 126 and 127 are the codes a shell uses
    // for such failures.
    _exit(127);
  }
  if (!options.pseudo_terminal) {
    // The parent drops the child's ends. Holding on to the output's writing end would keep a read
    // from ever reaching the end of the output.
    close(input[0]);
    if (options.read_output) {
      close(output[1]);
      terminal_ = output[0];
    }
    if (options.input_later) {
      input_ = input[1];
    } else {
      [[maybe_unused]] auto ignored =
          write(input[1], options.standard_input.data(), options.standard_input.size());
      close(input[1]);
    }
  }
}

// An empty exit_code_ means the child has not been collected, so its process number is still its
// own and may be killed. After collection the system may give that number to another process.
Process::~Process() {
  if (!exit_code_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  EndInput();
  if (terminal_ >= 0) close(terminal_);
}

void Process::EndInput() {
  if (input_ >= 0) close(input_);
  // The -1 makes a second call harmless, including the one from the destructor.
  input_ = -1;
}

void Process::Type(std::string_view bytes) {
  // A program that has ended takes no more input: a write then fails
  // rather than ends the test.
  static const bool kPipeSignalIgnored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)kPipeSignalIgnored;
  const int to = input_ >= 0 ? input_ : terminal_;
  while (to >= 0 && !bytes.empty()) {
    const ssize_t done = write(to, bytes.data(), bytes.size());
    if (done <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

// Waits for one chunk at most and adds it to output_, noting its time and size in reads_. False
// covers silence, the end of the output and an error alike.
bool Process::ReadAvailable(int timeout_ms) {
  if (terminal_ < 0) {
    // With nothing to read, the full time is slept, so the loops that call this do not spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return false;
  }
  pollfd ready{terminal_, POLLIN, 0};
  if (poll(&ready, 1, timeout_ms) <= 0) return false;
  char bytes[65536];
  const ssize_t got = read(terminal_, bytes, sizeof bytes);
  if (got <= 0) return false;
  output_.append(bytes, static_cast<std::size_t>(got));
  reads_.push_back({Clock::now(), static_cast<std::size_t>(got)});
  return true;
}

// Searches all the output from the start, so text that came earlier matches at once, and seen_
// stays where it is.
bool Process::WaitForOutput(const std::string& text, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (output_.find(text) == std::string::npos) {
    if (Clock::now() >= end) return false;
    ReadAvailable(20);
  }
  return true;
}

bool Process::WaitForNext(const std::string& text, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    const auto found = output_.find(text, seen_);
    if (found != std::string::npos) {
      // The next search begins after this match: a two-character prompt found at 10 moves seen_ to
      // 12, so the same prompt must appear again to count again.
      seen_ = found + text.size();
      return true;
    }
    if (Clock::now() >= end) return false;
    ReadAvailable(20);
  }
}

bool Process::Answer(const std::string& prompt, const std::string& keys) {
  if (!WaitForNext(prompt, std::chrono::seconds(10))) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Type(keys);
  return true;
}

bool Process::TerminalCooked() const {
  termios modes{};
  if (tcgetattr(terminal_, &modes) != 0) return false;
  return (modes.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

// Collects the child's exit status and resource usage, which can be done only once; callers check
// exit_code_ first. A child ended by a signal gets 128 plus its number, so SIGKILL gives 137.
bool Process::Reap(bool block) {
  int status = 0;
  if (wait4(pid_, &status, block ? 0 : WNOHANG, &usage_) != pid_) return false;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

std::optional<int> Process::Wait(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!exit_code_ && !Reap(false)) {
    if (Clock::now() >= end) return std::nullopt;
    // Reading while waiting keeps the program from blocking on a full pipe or terminal. The limit
    // does not end the program; it goes on running, and a later call may wait again.
    ReadAvailable(20);
  }
  // What the program wrote just before it ended, all of it.
  while (ReadAvailable(50)) {
  }
  return exit_code_;
}

int Process::WaitForEnd() {
  // With output to read, it is read while the program runs; else the wait
  // sleeps until the end, which is then timed to the moment.
  while (!exit_code_) {
    if (terminal_ < 0) {
      if (!Reap(true)) break;
    } else if (!Reap(false)) {
      ReadAvailable(20);
    }
  }
  while (ReadAvailable(50)) {
  }
  return exit_code_.value_or(-1);
}

// Call this before the Process is made, since it changes the options the constructor reads. Under
// root it returns a path with a slash, which the constructor takes as it stands; otherwise the
// bare name leads to the build's folder.
std::string AsNobodyWhenRoot(Options& options, const std::filesystem::path& folder,
                             const std::string& program) {
  if (geteuid() != 0) return program;
  // The other user must be able to enter the folder to reach the copied program.
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  std::filesystem::copy_file(BinPath(program), folder / program);
  options.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  // Nobody may not reach the sanitizers' suppression file in the build's folder.
  options.unset.push_back("LSAN_OPTIONS");
  options.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
  return (folder / program).string();
}

// Returns standard output only. The exit status is dropped, and a failure to start gives an empty
// string.
std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

ShellRun Shell(const std::filesystem::path& folder, const std::string& command,
               std::chrono::seconds limit) {
  const auto out = folder / ".out", err = folder / ".err";
  const auto started = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string path = std::string(BIN_DIR) + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    if (chdir(folder.c_str()) != 0) _exit(126);
    // An exec with redirections alone changes the shell's own streams, so every command in the
    // string inherits them. Output goes to files, so no pipe has to be emptied while the loop
    // below waits.
    const std::string full =
        "exec </dev/null >'" + out.string() + "' 2>'" + err.string() + "'; " + command;
    execl("/bin/sh", "sh", "-c", full.c_str(), nullptr);
    _exit(127);
  }
  ShellRun run;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() - started > limit) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      throw std::runtime_error("still running after " + std::to_string(limit.count()) +
                               " s: " + command);
    }
    // The end is noticed at the next look, so the measured time can run over by about this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const auto text = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  run.out = text(out);
  run.err = text(err);
  return run;
}

// Gives each pixel as 0xRRGGBB, or nothing when the file is too short or not 32 bits a pixel. The
// header's numbers are stored high byte first, whatever the order of the pixels.
std::optional<Image> ReadXwd(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  if (bytes.size() < 100) return std::nullopt;
  const std::uint32_t header_size = BigEndian32(bytes, 0);
  const std::uint32_t width = BigEndian32(bytes, 16), height = BigEndian32(bytes, 20);
  const std::uint32_t byte_order = BigEndian32(bytes, 28);
  const std::uint32_t bits_per_pixel = BigEndian32(bytes, 44);
  const std::uint32_t bytes_per_line = BigEndian32(bytes, 48);
  const std::uint32_t colours = BigEndian32(bytes, 76);
  if (bits_per_pixel != 32) return std::nullopt;
  // The pixels follow the header and a colour table of 12 bytes an entry: a header of 104 bytes
  // and 256 colours put them at 3176.
  const std::size_t data = header_size + colours * 12;
  if (bytes.size() < data + std::size_t{bytes_per_line} * height) return std::nullopt;
  Image image{static_cast<int>(width), static_cast<int>(height), {}};
  image.pixels.resize(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Rows are stepped by the stored line length, which may be more than four bytes times the
      // width.
      const unsigned char* p = &bytes[data + y * bytes_per_line + x * 4];
      // With order 0 the low byte comes first, so 56 34 12 00 in hexadecimal reads as 0x123456.
      // The mask below drops the unused top byte.
      const std::uint32_t value = byte_order == 0
                                      ? (p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24)
                                      : (std::uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]);
      image.pixels[y * width + x] = value & 0xFFFFFF;
    }
  }
  return image;
}

void WritePpm(const Image& image, const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << image.width << " " << image.height << "\n255\n";
  for (std::uint32_t pixel : image.pixels) {
    // Each cast keeps the low eight bits, so 0x123456 is written as 12, 34, 56 in hexadecimal.
    const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                         static_cast<char>(pixel)};
    out.write(rgb, 3);
  }
}

}  // namespace kit
