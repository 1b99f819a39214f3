// Console, keyboard, speaker, clock, command line and program exit over the host.
#include <algorithm>
#include <cstdio>
#include <string>

#include "dos/dos.h"
#include "dos/number_reader.h"
#include "dos/runtime.h"
#include "formats/cp866.h"
#include "host/keys.h"

namespace dos {
namespace {

// Drains of the keyboard poll a few dozen times; a program that goes on polling
// with nothing to come is waiting for a key. After a short while of pausing
// a millisecond between polls, it sleeps until a key, a break, a window event
// or a signal: nothing else can change the answer.
constexpr int kFreePolls = 64;
constexpr int kPollsBeforeSleeping = 200;
constexpr int kPollsBeforeGivingUp = 2000;
constexpr std::int64_t kPollPauseMicros = 1000;
// The most lateness the next wait makes up for: a timer's few milliseconds
// (a browser holds a nested timer 4 ms). A wait that woke later than that
// was stalled, and nothing of it is made up.
constexpr std::int64_t kMostLatenessCarried = 10'000;

}  // namespace

namespace detail {
namespace {

Runtime* current_runtime = nullptr;

void WriteRaw(std::string_view text) {
  Runtime& runtime = Current();
  if (!runtime.host.ConsoleWrite(text)) runtime.io_error = kDiskWriteError;
}

// Waiting keys are dropped, then "^C" and a line end, as DOS does on Ctrl-Break.
[[noreturn]] void BreakOut() {
  Runtime& runtime = Current();
  runtime.host.GatherInput(runtime.keys.ForGathering(), true);
  runtime.keys.DropAll();
  runtime.host.ConsoleWrite("^C\r\n");
  throw ProgramEnd{kBreakExitCode};
}

// What the terminal and the window delivered, into the key buffer.
void Gather(Runtime& runtime, bool read_keys = true) {
  runtime.host.GatherInput(runtime.keys.ForGathering(), read_keys);
}

// Sleeps until `deadline`; keys and breaks delivered meanwhile are kept.
void Sleep(Runtime& runtime, std::int64_t deadline, bool wake_on_input) {
  runtime.host.WaitUntil(deadline, runtime.keys.ForGathering(), wake_on_input);
}

}  // namespace

Runtime& Current() {
  return *current_runtime;
}

void CheckTermination() {
  Runtime& runtime = Current();
  if (const int signal_number = runtime.host.TerminationSignal()) {
    throw ProgramEnd{128 + signal_number};
  }
}

void CheckBreak() {
  CheckTermination();
  Runtime& runtime = Current();
  if (runtime.interrupts_masked) return;
  // Standard input is left alone: a line read next finds every byte.
  Gather(runtime, false);
  if (runtime.keys.TakeBreak()) BreakOut();
}

// Before the program waits or sounds, what it wrote is handed to the
// system, so that whatever ends it there (a closed terminal, a kill) finds
// what the screen reports as done already in the file.
void BeforeWaiting() {
  FlushFiles();
  PresentScreen();
}

}  // namespace detail

using detail::Current;
using detail::Runtime;

int RunProgram(host::Host& host, std::string_view name, std::vector<std::string> args,
               const std::function<void()>& program) {
  Runtime runtime(host, std::string(name), std::move(args));
  detail::Runtime* outer = detail::current_runtime;
  detail::current_runtime = &runtime;
  int code = 0;
  try {
    program();
  } catch (const detail::ProgramEnd& end) {
    code = end.code;
  }
  host.Speaker(0);
  if (runtime.graphics.open) host.CloseScreen();
  host.LeaveKeys(runtime.keys.Unread());
  detail::current_runtime = outer;
  return code;
}

void ExitProgram(int code) {
  throw detail::ProgramEnd{code};
}

int IoError() {
  return Current().io_error;
}

void IoCheck(unsigned line) {
  Runtime& runtime = Current();
  if (runtime.io_error == 0) return;
  const int code = runtime.io_error;
  runtime.io_error = 0;
  char report[64];
  std::snprintf(report, sizeof report, "Runtime error %03d at %04X:%04X.\r\n", code % 1000, 0u,
                line & 0xFFFF);
  if (!runtime.host.ConsoleWrite(report)) std::fputs(report, stderr);
  throw detail::ProgramEnd{code};
}

std::string Text(std::string_view utf8) {
  return formats::cp866::FromUtf8(utf8);
}

void ConWrite(std::string_view text) {
  Runtime& runtime = Current();
  runtime.empty_polls = 0;
  if (runtime.columns == 0 || !runtime.host.ConsoleIsScreen()) {
    detail::WriteRaw(text);
  } else {
    // Wraps as the DOS screen does: the character that fills a row moves
    // the cursor to the start of the next one at once, so the line end
    // after a line of exactly the screen's width leaves an empty row.
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
      out += c;
      switch (c) {
        case '\r':
          runtime.column = 0;
          break;
        case '\n':
        case '\a':
          break;
        case '\b':
          if (runtime.column > 0) --runtime.column;
          break;
        default:
          if (++runtime.column >= runtime.columns) {
            out += "\r\n";
            runtime.column = 0;
          }
      }
    }
    detail::WriteRaw(out);
  }
  detail::CheckBreak();
}

void ConNewLine() {
  Current().column = 0;
  ConWrite("\r\n");
}

void ConClear() {
  Runtime& runtime = Current();
  runtime.host.ConsoleClear();
  runtime.column = 0;
}

void ConSetMode(int mode) {
  Runtime& runtime = Current();
  runtime.columns = mode == 1 ? 40 : 80;
  runtime.foreground = host::kDefaultColour;
  runtime.background = host::kDefaultColour;
  runtime.host.ConsoleColours(runtime.foreground, runtime.background);
  ConClear();
}

void ConSetColour(int colour) {
  Runtime& runtime = Current();
  runtime.foreground = colour & 15;
  runtime.host.ConsoleColours(runtime.foreground, runtime.background);
}

void ConSetBackground(int colour) {
  Runtime& runtime = Current();
  runtime.background = colour & 7;
  runtime.host.ConsoleColours(runtime.foreground, runtime.background);
}

bool KeyWaiting() {
  Runtime& runtime = Current();
  detail::BeforeWaiting();
  detail::CheckBreak();
  detail::Gather(runtime);
  if (runtime.keys.Buffered()) {
    runtime.empty_polls = 0;
    return true;
  }
  // A program that drew since its last poll is animating, not waiting.
  if (runtime.graphics.dirty_since_poll) runtime.empty_polls = 0;
  runtime.graphics.dirty_since_poll = false;
  if (++runtime.empty_polls > kFreePolls) {
    const bool ended = runtime.host.InputEnded();
    // No key can come any more: the wait ends as after Ctrl-Break.
    if (ended && runtime.empty_polls > kPollsBeforeGivingUp) detail::BreakOut();
    const bool asleep = !ended && runtime.empty_polls > kPollsBeforeSleeping;
    detail::Sleep(runtime, asleep ? INT64_MAX : runtime.host.Now() + kPollPauseMicros, true);
  }
  detail::Gather(runtime);
  return runtime.keys.Buffered();
}

bool KeysTyped() {
  return Current().host.KeysTyped();
}

std::uint8_t KeyGet() {
  Runtime& runtime = Current();
  runtime.empty_polls = 0;
  for (;;) {
    detail::BeforeWaiting();
    detail::Gather(runtime);
    if (auto key = runtime.keys.Take()) {
      detail::CheckBreak();
      return *key;
    }
    detail::CheckBreak();
    if (runtime.host.InputEnded()) detail::BreakOut();  // no key can come any more
    detail::Sleep(runtime, INT64_MAX, true);
  }
}

std::int32_t ConReadNumber() {
  Runtime& runtime = Current();
  const NumberResult result = ReadNumber(runtime);
  if (!result.valid) runtime.io_error = kInvalidNumber;
  return result.valid ? result.value : 0;
}

namespace {

// Keys already taken in (by a key poll or a drain), as the line reader
// would have seen them: one input stream, whichever service reads it.
std::optional<std::uint8_t> TakeBufferedLineChar(Runtime& runtime) {
  if (runtime.line_feed_owed) {
    runtime.line_feed_owed = false;
    return std::uint8_t{'\n'};
  }
  while (auto key = runtime.keys.Take()) {
    if (*key == 0) {  // an extended key is no text
      runtime.keys.Take();
      continue;
    }
    if (*key == host::keys::kEnter) runtime.line_feed_owed = true;
    return key;
  }
  return std::nullopt;
}

}  // namespace

std::uint8_t ConReadChar() {
  Runtime& runtime = Current();
  runtime.empty_polls = 0;
  if (runtime.stdin_ended) return 26;
  detail::BeforeWaiting();
  auto character = TakeBufferedLineChar(runtime);
  if (!character) character = runtime.host.ReadStdinChar();
  detail::CheckBreak();
  if (!character) {
    // DOS hands out Ctrl-Z at the end of a file read as text.
    runtime.stdin_ended = true;
    return 26;
  }
  return *character;
}

bool ConInputEnded() {
  return Current().stdin_ended;
}

void ToneOn(int hz) {
  // The timer chip divides 1193181 Hz; at 18 Hz and below the divisor would
  // not fit its 16 bits, so such calls change nothing.
  if (hz <= 18) return;
  const int divisor = 1193181 / hz;
  detail::BeforeWaiting();
  Current().host.Speaker(1193181.0 / divisor);
}

void ToneOff() {
  detail::BeforeWaiting();
  Current().host.Speaker(0);
}

void WaitMs(unsigned milliseconds) {
  Runtime& runtime = Current();
  runtime.empty_polls = 0;
  detail::BeforeWaiting();
  // The previous wait's lateness comes off this one (up to its length), so
  // a run of waits keeps to the clock; time spent between waits still counts.
  const std::int64_t length = std::int64_t{milliseconds} * 1000;
  const std::int64_t carried = std::min(runtime.wait_lateness, length);
  const std::int64_t deadline = runtime.host.Now() + length - carried;
  detail::Sleep(runtime, deadline, false);
  // A timer's lateness is made up for; a stall (the program stopped, a
  // loaded machine) is not: the show resumes where it stopped, each picture
  // shown for its whole wait.
  const std::int64_t late = std::max<std::int64_t>(0, runtime.host.Now() - deadline);
  runtime.wait_lateness =
      late > kMostLatenessCarried
          ? 0
          : std::min(kMostLatenessCarried,
                     std::max<std::int64_t>(0, runtime.wait_lateness - carried) + late);
  detail::CheckTermination();  // also with interrupts masked: the system asked
}

void ClockRead(int& hour, int& minute, int& second, int& hundredths) {
  Runtime& runtime = Current();
  host::TimeOfDay now = runtime.host.LocalTime();
  const auto same = [&](const host::TimeOfDay& a) {
    return a.hour == now.hour && a.minute == now.minute && a.second == now.second &&
           a.hundredths == now.hundredths;
  };
  if (same(runtime.last_clock)) {
    // Polled again within one hundredth: let the clock move on a little
    // rather than spin.
    detail::Sleep(runtime, runtime.host.Now() + kPollPauseMicros, false);
    now = runtime.host.LocalTime();
  }
  runtime.last_clock = now;
  hour = now.hour;
  minute = now.minute;
  second = now.second;
  hundredths = now.hundredths;
}

void SetInterruptsMasked(bool masked) {
  Current().interrupts_masked = masked;
}

std::string ArgWord(int n) {
  const auto& args = Current().args;
  if (n < 0 || static_cast<std::size_t>(n) >= args.size()) return {};
  return args[n];
}

std::string ProgramName() {
  return Current().name;
}

}  // namespace dos
