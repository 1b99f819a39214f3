// Running the real programs for end-to-end tests: in a pseudo-terminal or
// with plain pipes, with a time limit, and reading X window screenshots.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

std::string BinPath(const std::string& program);

struct Options {
  std::vector<std::string> args;       // after the program's name
  std::filesystem::path folder = ".";  // its current directory
  // "NAME=value" added or replaced; by default a UTF-8 locale, as on a terminal of today.
  std::vector<std::string> environment = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
  std::vector<std::string> unset;          // names removed
  bool pseudo_terminal = true;             // otherwise stdin and stdout are as below
  unsigned short rows = 25, columns = 80;  // the pseudo-terminal's size
  std::vector<std::string> wrapper;        // a command to run the program under
  bool from_path = false;                  // a program of the system's, looked for on PATH
  // Without a terminal:
  std::string standard_input;  // what stdin holds, all there from the start
  bool input_later = false;    // stdin a pipe instead, that Type writes and EndInput closes
  bool read_output = false;    // stdout read as a terminal's output is (output(), reads())
  std::filesystem::path standard_output = "/dev/null";  // else where stdout goes
};

// A program run in `folder` with the command-line words `args`.
Options InFolder(const std::filesystem::path& folder, std::vector<std::string> args = {});

// The one way the tests and benchmarks start a program: one of ours (from
// the build's bin folder) unless `program` has a folder or `options` say
// it is on PATH.
class Process {
 public:
  Process(const std::string& program, const Options& options);
  ~Process();

  // Sends bytes to the terminal (as typed), or to standard input given
  // later, all of them; another thread may type while this one waits.
  void Type(std::string_view bytes);
  // Closes standard input given later: the program reads its end.
  void EndInput();
  // Reads output until `text` has appeared or the time is up; true if it did.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit);
  // The same, for text after what an earlier WaitForNext found, so that a
  // repeated prompt is waited for each time it comes.
  bool WaitForNext(const std::string& text, std::chrono::milliseconds limit);
  // Waits for `prompt` (as WaitForNext does), then types `keys` a person's
  // moment later; false if the prompt never came.
  bool Answer(const std::string& prompt, const std::string& keys);
  // Waits for the end; gives the exit code, or nothing if it did not end in time
  // (then it is killed).
  std::optional<int> Wait(std::chrono::milliseconds limit);
  // Waits for the end however long it takes; gives the exit code (128 + the
  // signal that ended it).
  int WaitForEnd();
  // Reads what has come within `timeout_ms`; false if nothing did. For a
  // reader of its own that keeps up with a program's output as it comes.
  bool ReadAvailable(int timeout_ms);
  const std::string& output() const { return output_; }
  // When each piece of the output was read, and how many bytes it had.
  struct Read {
    std::chrono::steady_clock::time_point at;
    std::size_t bytes;
  };
  const std::vector<Read>& reads() const { return reads_; }
  // Whether the pseudo-terminal is in the mode a shell expects: lines
  // edited by the terminal and echoed.
  bool TerminalCooked() const;
  int pid() const { return pid_; }
  // What the program used, once Wait has seen it end.
  const rusage& usage() const { return usage_; }

 private:
  // Takes the program's end when it has come (or, with `block`, waits for
  // it); false when it has not.
  bool Reap(bool block);
  int pid_ = -1;
  int terminal_ = -1;  // the terminal, or the pipe standard output is read from
  int input_ = -1;     // standard input given later
  std::string output_;
  std::vector<Read> reads_;
  std::size_t seen_ = 0;
  std::optional<int> exit_code_;
  rusage usage_{};
};

// When the tests run as root, who may write any file, sets `options` to run
// `program` as the user nobody, from a copy in `folder` that nobody can
// reach; gives what to start (the program's own name otherwise).
std::string AsNobodyWhenRoot(Options& options, const std::filesystem::path& folder,
                             const std::string& program);

// Runs a shell command and gives its standard output.
std::string Capture(const std::string& command);

struct ShellRun {
  int status = -1;  // exit code, or 128 + the signal that killed it
  std::string out, err;
  std::chrono::milliseconds took{};
};
// Runs `command` with /bin/sh in `folder`, the programs' folder first on
// PATH, standard input at /dev/null unless the command says otherwise;
// standard output and error are kept in `folder`/.out and .err. A command
// still running at `limit` is killed, and std::runtime_error thrown (a test
// fails with it).
ShellRun Shell(const std::filesystem::path& folder, const std::string& command,
               std::chrono::seconds limit = std::chrono::seconds(20));

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB
};
// Reads an XWD file (as written by "xwd") of a 24/32-bit TrueColor window.
std::optional<Image> ReadXwd(const std::filesystem::path& file);
// Writes a PPM picture, for a person to look at what a test saw.
void WritePpm(const Image& image, const std::filesystem::path& file);

}  // namespace kit
