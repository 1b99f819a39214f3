// Terminal back end over termios, with signal handlers that only restore and re-raise.
#include "host/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "formats/cp866.h"
#include "host/host.h"
#include "host/monotonic_clock.h"

namespace host {
namespace {

// What the signal handlers need; written before they are installed.
struct SavedTerminal {
  termios original{};
  bool have_original = false;
  std::atomic<bool> raw{false};
  std::atomic<bool> colours_changed{false};
  int wake_pipe[2] = {-1, -1};
  std::atomic<bool> woken{false};  // a byte may be in the wake pipe
  // What gives back a terminal a screen took over; written first.
  char leave[256] = {};
  std::atomic<std::size_t> leave_length{0};
  std::atomic<bool> redraw{false};     // resized, or continued after a stop
  std::atomic<bool> continued{false};  // a SIGCONT came since the last stop began
};
SavedTerminal saved;
std::atomic<bool> break_pending{false};
std::atomic<int> termination_signal{0};

constexpr char kResetColours[] = "\x1b[0m";
// Signals that end a process by default, other than SIGINT, SIGTERM and
// SIGHUP (handled as the program's own ways out), SIGPIPE and SIGXFSZ
// (ignored: failed writes), SIGKILL (cannot be caught) and the real-time
// signals (all of them, below).
constexpr int kFatalSignals[] = {SIGQUIT, SIGABRT, SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL,
                                 SIGTRAP, SIGSYS,  SIGUSR1,   SIGUSR2, SIGALRM, SIGVTALRM,
                                 SIGPROF, SIGXCPU, SIGSTKFLT, SIGPWR,  SIGIO};
constexpr std::int64_t kEscapeTimeoutMicros = 50'000;
// The most of a reply kept while it is read: its questions' answers are a
// few dozen bytes each.
constexpr std::size_t kMostReplyBytes = 64 * 1024;
constexpr std::size_t kReadAheadBytes = 64 * 1024;

// Whether this program's process group is the terminal's foreground one:
// one in the background (continued by "bg", or by the shell's "kill %1")
// does not touch a terminal that is another's now. Async-signal-safe.
bool InForeground() {
  for (int descriptor : {STDIN_FILENO, STDOUT_FILENO}) {
    const pid_t group = tcgetpgrp(descriptor);
    if (group >= 0) return group == getpgrp();
  }
  return true;  // no terminal: nothing to take from anyone
}

// Async-signal-safe: termios and write only.
void RestoreTerminal() {
  if (!InForeground()) return;  // given back when it was stopped
  if (const std::size_t length = saved.leave_length.load()) {
    [[maybe_unused]] auto ignored = write(STDOUT_FILENO, saved.leave, length);
  }
  if (saved.have_original && saved.raw.load()) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved.original);
    saved.raw = false;
  }
  if (saved.colours_changed.load()) {
    [[maybe_unused]] auto ignored = write(STDOUT_FILENO, kResetColours, sizeof kResetColours - 1);
  }
}

void ApplyRaw() {
  termios raw = saved.original;
  raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);  // ISIG stays: Ctrl-C, Ctrl-Z, Ctrl-\ work
  raw.c_iflag &= ~(ICRNL | INLCR | IXON);
  // Output processing stays on: other programs writing to the same terminal
  // (a "| tee" behind this one) still get their line feeds turned into CR LF.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);  // keys typed ahead stay
  saved.raw = true;
}

void Wake() {
  saved.woken = true;
  if (saved.wake_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] auto ignored = write(saved.wake_pipe[1], &byte, 1);
  }
}

void OnInterrupt(int) {
  break_pending = true;
  Wake();
}

// Termination: restore, then die of the same signal.
void OnFatal(int signal_number) {
  RestoreTerminal();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// SIGTERM and SIGHUP: the program ends through its normal unwinding (files
// written out and closed, the terminal restored), then dies of the signal.
// A second one while that runs ends it at once.
void OnTerminate(int signal_number) {
  int expected = 0;
  if (termination_signal.compare_exchange_strong(expected, signal_number)) {
    Wake();
    return;
  }
  OnFatal(signal_number);
}

void OnStop(int);

// Back from a stop, or from one that did not happen: Ctrl-Z is taken again,
// and the terminal, where it is this program's, taken over again and drawn.
void Resume() {
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigaction(SIGTSTP, &action, nullptr);
  if (!InForeground()) return;  // continued in the background: the terminal is another's
  if (saved.raw.load()) ApplyRaw();
  saved.redraw = true;
  Wake();
}

void OnStop(int) {
  const bool was_raw = saved.raw.load();
  RestoreTerminal();
  saved.raw = was_raw;  // so that SIGCONT knows to go back to raw mode
  signal(SIGTSTP, SIG_DFL);
  saved.continued = false;
  // Delivered now, not once this handler returns: the program stops here,
  // and goes on here when continued.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // A process group no shell can stop or continue (no job-control shell,
  // as under "ssh -t host PROGRAM") is not stopped: the kernel drops the
  // signal, and the program goes on where it was, its screen drawn again.
  if (!saved.continued.load()) Resume();
}

void OnContinue(int) {
  saved.continued = true;
  Resume();
}

void OnResize(int) {
  saved.redraw = true;
  Wake();
}

void InstallHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnInterrupt;
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = OnTerminate;
  for (int ending : {SIGTERM, SIGHUP}) sigaction(ending, &action, nullptr);
  // Every other signal whose default is to end the process: the terminal is
  // restored first, then the signal ends it as it would have.
  action.sa_handler = OnFatal;
  for (int fatal : kFatalSignals) sigaction(fatal, &action, nullptr);
  for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; ++real_time) {
    sigaction(real_time, &action, nullptr);
  }
  action.sa_handler = OnStop;
  sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = OnContinue;
  sigaction(SIGCONT, &action, nullptr);
  action.sa_handler = OnResize;
  sigaction(SIGWINCH, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a closed pipe is a failed write, not a death
  signal(SIGXFSZ, SIG_IGN);  // a file-size limit is a failed write too, like a full disk
}

bool IsUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  const std::string codeset = nl_langinfo(CODESET);
  // Only a code page 866 locale gets the bytes as they are; every other
  // locale gets UTF-8, which is what a terminal of today shows.
  return codeset != "IBM866" && codeset != "CP866";
}

bool WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(descriptor, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace

Terminal::Terminal()
    : stdout_is_terminal_(isatty(STDOUT_FILENO) == 1),
      dumb_(std::string_view(std::getenv("TERM") != nullptr ? std::getenv("TERM") : "") == "dumb"),
      stdin_is_terminal_(isatty(STDIN_FILENO) == 1),
      utf8_(IsUtf8Locale()),
      decoder_(utf8_),
      line_decoder_(utf8_) {
  termios output{};
  stdout_adds_cr_ = stdout_is_terminal_ && tcgetattr(STDOUT_FILENO, &output) == 0 &&
                    (output.c_oflag & OPOST) && (output.c_oflag & ONLCR);
  if (pipe2(saved.wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) saved.wake_pipe[0] = -1;
  saved.have_original = stdin_is_terminal_ && tcgetattr(STDIN_FILENO, &saved.original) == 0;
  InstallHandlers();
  if (saved.have_original) EnterRawMode();
}

Terminal::~Terminal() {
  RestoreTerminal();
  saved.colours_changed = false;
  saved.leave_length = 0;
}

void Terminal::EnterRawMode() {
  if (!saved.have_original || raw_) return;
  ApplyRaw();
  raw_ = true;
}

void Terminal::EnterCookedMode() {
  if (!raw_) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved.original);
  saved.raw = false;
  raw_ = false;
}

std::string Terminal::Encode(std::string_view cp866_text) const {
  std::string text = utf8_ ? formats::cp866::ToUtf8(cp866_text) : std::string(cp866_text);
  // The terminal itself turns a line feed into CR LF (in raw mode too).
  const bool terminal_adds_cr = stdout_is_terminal_ && stdout_adds_cr_;
  if (!stdout_is_terminal_ || terminal_adds_cr) {
    // Unix line ends (for a file or a pipe, plain text).
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      plain += text[i];
    }
    return plain;
  }
  return text;
}

bool Terminal::Write(std::string_view cp866_text) {
  std::string out;
  if (stdout_is_terminal_ && !dumb_ &&
      (pending_foreground_ != shown_foreground_ || pending_background_ != shown_background_)) {
    out = "\x1b[0";
    if (pending_foreground_ >= 0) {
      const int ansi = kAnsiColour[pending_foreground_ & 7];
      out += ";" + std::to_string(pending_foreground_ >= 8 ? 90 + ansi : 30 + ansi);
    }
    if (pending_background_ >= 0)
      out += ";" + std::to_string(40 + kAnsiColour[pending_background_]);
    out += "m";
    shown_foreground_ = pending_foreground_;
    shown_background_ = pending_background_;
    saved.colours_changed = true;
  }
  out += Encode(cp866_text);
  return WriteAll(STDOUT_FILENO, out);
}

void Terminal::Colours(int foreground, int background) {
  pending_foreground_ = foreground;
  pending_background_ = background;
}

void Terminal::Clear() {
  if (!stdout_is_terminal_ || dumb_) return;
  Write("");  // the background colour first, so the cleared screen has it
  WriteAll(STDOUT_FILENO, "\x1b[H\x1b[2J");
}

bool Terminal::WriteBytes(std::string_view bytes) {
  // The screen's bytes go to the terminal only while it is this program's:
  // in the background (continued there to be ended) they would draw over
  // the shell's lines.
  return !InForeground() || WriteAll(STDOUT_FILENO, bytes);
}

std::vector<std::string> Terminal::Ask(
    std::string_view questions, const std::function<std::size_t(std::string_view)>& reply_length,
    const std::function<bool(std::string_view)>& is_last, std::int64_t timeout_micros) {
  std::vector<std::string> replies;
  struct stat input {
  }, output{};
  if (!stdin_is_terminal_ || !stdout_is_terminal_ || input_ended_ ||
      fstat(STDIN_FILENO, &input) != 0 || fstat(STDOUT_FILENO, &output) != 0 ||
      input.st_rdev != output.st_rdev) {
    return replies;
  }
  EnterRawMode();
  if (!WriteAll(STDOUT_FILENO, questions)) return replies;
  const std::int64_t deadline = MonotonicMicros() + timeout_micros;
  std::string bytes;  // read, not yet told apart
  bool last = false;
  while (!last && termination_signal.load() == 0) {
    const std::int64_t left = deadline - MonotonicMicros();
    if (left <= 0) break;
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>((left + 999) / 1000));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    char chunk[1024];
    const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      input_ended_ = true;
      break;
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
    std::string typed;
    std::size_t at = 0;
    while (at < bytes.size()) {
      const std::size_t length = reply_length(std::string_view(bytes).substr(at));
      if (length == std::string_view::npos) break;  // the rest is still to come
      if (length == 0) {
        typed += bytes[at++];
        continue;
      }
      replies.push_back(bytes.substr(at, length));
      if (is_last(replies.back())) last = true;
      at += length;
    }
    bytes.erase(0, at);
    // A reply that runs on and on (a string never ended) is not kept: the
    // key decoder swallows the rest of it as it comes.
    if (bytes.size() > kMostReplyBytes) typed += std::exchange(bytes, {});
    if (decoder_.Feed(typed, early_keys_)) pipe_ctrl_c_ = true;
  }
  // What is left is a reply cut off by the time: the decoder swallows a
  // string's rest as it comes, and takes a lone Esc as the key.
  if (!bytes.empty() && decoder_.Feed(bytes, early_keys_)) pipe_ctrl_c_ = true;
  return replies;
}

Terminal::Size Terminal::WindowSize() const {
  winsize size{};
  if (!stdout_is_terminal_ || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_row, size.ws_col, size.ws_xpixel, size.ws_ypixel};
}

void Terminal::SetLeaveSequence(std::string_view bytes) {
  saved.leave_length = 0;
  const std::size_t length = std::min(bytes.size(), sizeof saved.leave);
  std::memcpy(saved.leave, bytes.data(), length);
  saved.leave_length = length;
}

bool Terminal::TakeRedraw() {
  return saved.redraw.exchange(false);
}

int Terminal::KeyDescriptor() const {
  return input_ended_ ? -1 : STDIN_FILENO;
}

void Terminal::ReadKeys(std::string& keys) {
  // What the line reader took in but did not hand out comes first.
  for (; cooked_position_ < cooked_line_.size(); ++cooked_position_) {
    const char c = cooked_line_[cooked_position_];
    if (c != '\n') keys += c;  // a line end is Enter, CR alone
  }
  keys += early_keys_;
  early_keys_.clear();
  if (input_ended_) return;
  EnterRawMode();
  // An Esc with nothing after it yet is a lone Esc or the start of a key's
  // sequence, whose other bytes follow within milliseconds: they are waited
  // for here, so that a key typed long ago (while the program drew and did
  // not read) counts as typed then, not once the program next waits.
  std::int64_t escape_deadline = -1;
  pollfd ready{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    // A file or a fast writer can hold far more than a program takes at a
    // time: the rest waits where it is until the program asks again.
    if (keys.size() >= kReadAheadBytes) return;
    int timeout_ms = 0;
    if (!decoder_.EscapePending() || !stdin_is_terminal_) {
      escape_deadline = -1;
    } else {
      if (escape_deadline < 0) escape_deadline = MonotonicMicros() + kEscapeTimeoutMicros;
      timeout_ms =
          static_cast<int>(std::max<std::int64_t>(0, escape_deadline - MonotonicMicros()) / 1000);
    }
    const int polled = poll(&ready, 1, timeout_ms);
    if (polled < 0 && errno == EINTR && !break_pending.load() && termination_signal.load() == 0) {
      continue;
    }
    if (polled <= 0) break;
    char bytes[256];
    const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) break;
    if (got <= 0) {
      decoder_.Timeout(keys);
      input_ended_ = true;
      return;
    }
    if (decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(got)), keys)) {
      pipe_ctrl_c_ = true;
    }
  }
  // Nothing more came: what stalls is a lone Esc (on a pipe a whole
  // sequence comes at once).
  decoder_.Timeout(keys);
}

std::optional<std::uint8_t> Terminal::ReadCookedChar() {
  EnterCookedMode();
  while (cooked_position_ >= cooked_line_.size()) {
    if (input_ended_) return std::nullopt;
    char bytes[512];
    const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) {
      // Ctrl-C or a termination signal: the caller notices which.
      if (break_pending.load() || termination_signal.load() != 0) return std::uint8_t{3};
      continue;
    }
    if (got <= 0) {
      input_ended_ = true;
      return std::nullopt;
    }
    // The line as keys: a cursor or function key typed into it (its
    // escape sequence) is no text, as DOS's own line input takes none.
    std::string keys;
    line_decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(got)), keys);
    line_decoder_.Timeout(keys);
    cooked_line_.clear();
    cooked_position_ = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == '\0') {
        ++i;  // and its scan code
      } else if (keys[i] == keys::kEnter) {
        cooked_line_ += "\r\n";  // DOS line ends
      } else {
        cooked_line_ += keys[i];
      }
    }
  }
  return static_cast<std::uint8_t>(cooked_line_[cooked_position_++]);
}

bool Terminal::TakeBreak() {
  const bool pipe_break = pipe_ctrl_c_;
  pipe_ctrl_c_ = false;
  return break_pending.exchange(false) || pipe_break;
}

bool Terminal::BreakWaiting() const {
  return break_pending.load() || pipe_ctrl_c_;
}

void Terminal::Terminate(int signal_number) {
  int expected = 0;
  termination_signal.compare_exchange_strong(expected, signal_number);
}

int Terminal::TerminationSignal() const {
  return termination_signal.load();
}

int Terminal::WakeDescriptor() const {
  return saved.wake_pipe[0];
}

void Terminal::RestoreNow() {
  RestoreTerminal();
}

void Terminal::ClearWake() {
  // Most calls find nothing to clear: they cost no system call.
  if (!saved.woken.exchange(false)) return;
  char bytes[64];
  while (saved.wake_pipe[0] >= 0 && read(saved.wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace host
