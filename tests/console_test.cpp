// The console layer on the scripted host: number reading, Ctrl-Break, the
// failure report, wrapping, draining and the key wait on ended input.
#include <gtest/gtest.h>

#include "dos/dos.h"
#include "dos/helpers.h"
#include "tests/kit/test_support.h"

namespace {

using kit::RunScripted;

// One row of the table below: the keys typed, the number expected back, and the value expected
// from dos::IoError(), where 0 means the read succeeded. Rows that fail expect value 0 as well as
// a code.
struct NumberCase {
  std::string typed;
  std::int32_t value;
  int io_error;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as NumberCase. Escaping the text keeps control keys such as Esc readable in a failed
// test's name.
void PrintTo(const NumberCase& c, std::ostream* out) {
  *out << '"' << kit::Escaped(c.typed) << '"';
}

class ConReadNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(ConReadNumberTest, ReadsWordAsNumber) {
  const NumberCase& c = GetParam();
  host::ScriptedHost host;
  host.Type(c.typed);
  // Neither -99 nor -1 occurs in the table, so a program that ended before storing its results
  // could not pass by accident.
  std::int32_t value = -99;
  int error = -1;
  EXPECT_EQ(RunScripted(host,
                        [&] {
                          value = dos::ConReadNumber();
                          // The error is fetched inside the program, straight after the read. The
                          // exit code of 0 expected for bad words too shows that an invalid number
                          // does not end the program until something acts on the error.
                          error = dos::IoError();
                        }),
            0);
  EXPECT_EQ(value, c.value);
  EXPECT_EQ(error, c.io_error);
}

// The rows sit on both sides of each limit. Hexadecimal is taken as a 32-bit pattern, so $FFFFFFFF
// is -1, while $100000000 needs 33 bits and fails; decimal stops at 2147483647. The literal after
// \x1b is split because a hex escape would otherwise swallow the 5. The last row gives its length,
// 4, since a plain C string would end at the leading NUL.
INSTANTIATE_TEST_SUITE_P(
    Words, ConReadNumberTest,
    testing::Values(NumberCase{"123\r", 123, 0}, NumberCase{"  -45\r", -45, 0},
                    NumberCase{"+3\r", 3, 0}, NumberCase{"$3\r", 3, 0}, NumberCase{"$1f\r", 31, 0},
                    NumberCase{"$FFFFFFFF\r", -1, 0}, NumberCase{"2147483647\r", 2147483647, 0},
                    NumberCase{"-2147483648\r", INT32_MIN, 0},
                    NumberCase{"2147483648\r", 0, dos::kInvalidNumber},
                    NumberCase{"$100000000\r", 0, dos::kInvalidNumber},
                    NumberCase{"12a\r", 0, dos::kInvalidNumber},
                    NumberCase{"$\r", 0, dos::kInvalidNumber},
                    NumberCase{"-\r", 0, dos::kInvalidNumber},
                    NumberCase{"\r\r\t 7\r", 7, 0},  // blank lines are skipped
                    NumberCase{"1\b2\r", 2, 0},      // Backspace
                    NumberCase{"99\x1b"
                               "5\r",
                               5, 0},                              // Esc erases the line
                    NumberCase{"4\x01\x02\r", 4, 0},               // other control keys ignored
                    NumberCase{std::string("\0K6\r", 4), 6, 0}));  // an extended key is ignored

TEST(ConReadNumber, KeepsRestOfLineEchoesAndRecalls) {
  host::ScriptedHost host;
  // Two numbers on one line, a word cut at 32 characters, then recall of the
  // previous line with Ctrl-F (all) and Ctrl-D (one character).
  host.Type("100 50\r" + std::string(32, '0') + "1\r\x06\r\x04\r");
  std::vector<std::int32_t> values;
  RunScripted(host, [&] {
    // Seven reads are served by four typed lines, because a new line is read only when the
    // previous one has no words left. The second line gives 0 from its first 32 zeros and then 1
    // from the remainder; Ctrl-F brings both back, and Ctrl-D brings back a single 0.
    for (int i = 0; i < 7; ++i) values.push_back(dos::ConReadNumber());
  });
  EXPECT_EQ(values, (std::vector<std::int32_t>{100, 50, 0, 1, 0, 1, 0}));
  const std::string zeros(32, '0');
  // Recalled characters are echoed as if they had been typed, so the long line appears twice and
  // the Ctrl-D line shows one 0.
  EXPECT_EQ(host.console(), "100 50\r\n" + zeros + "1\r\n" + zeros + "1\r\n0\r\n");
}

TEST(ConReadNumber, EchoesEditing) {
  host::ScriptedHost host;
  host.Type(
      "12\b3\x1b"
      "7\r");
  RunScripted(host, [] { dos::ConReadNumber(); });
  // Each erased character is echoed as step back, space, step back. Backspace removes the 2, and
  // Esc then removes the remaining 3 and 1, which gives one such group followed later by two.
  EXPECT_EQ(host.console(), "12\b \b3\b \b\b \b7\r\n");
}

TEST(CtrlBreak, AtKeyGetDropsWaitingKeysAndExits255) {
  host::ScriptedHost host;
  // Three keys are already waiting, yet the break wins: KeyGet returns none of them, and the queue
  // must be empty afterwards.
  host.Type("abc");
  host.PressBreak();
  EXPECT_EQ(RunScripted(host, [] { dos::KeyGet(); }), dos::kBreakExitCode);
  EXPECT_EQ(host.console(), "^C\r\n");
  EXPECT_EQ(host.keys_left(), "");
}

TEST(CtrlBreak, HeldBackDuringQuietDelayUntilNextWrite) {
  host::ScriptedHost host;
  // The break falls due at 50'000 microseconds, halfway through the 100 ms delay.
  host.PressBreak(50'000);
  // This flag separates a break that cut the delay short from one that was held until the write.
  // The x in front of ^C shows that the pending text still goes out first.
  bool after_delay = false;
  EXPECT_EQ(RunScripted(host,
                        [&] {
                          dos::QuietDelay(100);
                          after_delay = true;
                          dos::ConWrite("x");
                        }),
            dos::kBreakExitCode);
  EXPECT_TRUE(after_delay);
  EXPECT_EQ(host.console(), "x^C\r\n");
}

TEST(CtrlBreak, WaitingForKeyOnEndedInputEndsLikeBreak) {
  host::ScriptedHost host;
  EXPECT_EQ(RunScripted(host, [] { dos::KeyGet(); }), dos::kBreakExitCode);
  host::ScriptedHost polling;
  EXPECT_EQ(RunScripted(polling,
                        [] {
                          // The loop body is empty, so the only way out is for KeyWaiting itself
                          // to end the program. If it merely kept returning false on ended input,
                          // the test would hang.
                          while (!dos::KeyWaiting()) {
                          }
                        }),
            dos::kBreakExitCode);
}

TEST(IoCheck, ReportsFailureAndExitsWithItsCode) {
  kit::TempFolder folder;
  host::ScriptedHost host;
  EXPECT_EQ(RunScripted(host,
                        [] {
                          dos::BinFile file;
                          // A failed open does not stop the program. The error stays pending until
                          // IoCheck turns it into the report and the exit code.
                          dos::BinOpen(file, "MISSING.BMN");
                          dos::IoCheck();
                        }),
            dos::kFileNotFound);
  EXPECT_TRUE(kit::IsRuntimeErrorReport(host.console(), 2)) << host.console();
}

TEST(IoCheck, BrokenConsoleIsFailedWrite) {
  host::ScriptedHost host;
  host.SetConsoleBroken(true);
  // There is no IoCheck here: a failed console write ends the program on its own.
  EXPECT_EQ(RunScripted(host, [] { dos::WriteLine("text"); }), dos::kDiskWriteError);
}

TEST(Console, FortyColumnModeWrapsAtItsWidth) {
  host::ScriptedHost host;
  RunScripted(host, [] {
    // Each mode change appears in the recorded output as <clear>. In mode 1 the 45 letters split
    // into 40 and 5.
    dos::ConSetMode(1);
    dos::ConWrite(std::string(45, 'a'));
    dos::ConNewLine();
    // Exactly one line: the cursor is on the next row at once, and the line
    // end leaves that row empty, as on the DOS screen.
    dos::ConWrite(std::string(40, 'b'));
    dos::ConNewLine();
    dos::ConSetMode(3);
    // Mode 3 is 80 columns wide. The 80 c's fill their row and wrap, so the line end after them
    // leaves an empty row, while 79 d's stay one short of the edge and get a single line end.
    dos::ConWrite(std::string(80, 'c') + "\r\n" + std::string(79, 'd') + "\r\n");
  });
  EXPECT_EQ(host.console(), "<clear>" + std::string(40, 'a') + "\r\n" + std::string(5, 'a') +
                                "\r\n" + std::string(40, 'b') + "\r\n\r\n<clear>" +
                                std::string(80, 'c') + "\r\n\r\n" + std::string(79, 'd') + "\r\n");
}

TEST(Console, TextIsCodePage866) {
  EXPECT_EQ(dos::Text("ЖЁЛТЫЙ ё ─ \u00a0"), "\x86\xF0\x8B\x92\x9B\x89 \xF1 \xC4 \xFF");
}

TEST(DrainKeyboard, RemovesAtMostItsPollsAndNeverWaits) {
  host::ScriptedHost host;
  // An arrow key takes two polls: 50 polls leave 15 of the 60 z's.
  host.Type(std::string("ab\0Hc", 5) + std::string(60, 'z'));
  // Starting from -1 shows that the program really reached the clock reading after the drain.
  std::int64_t elapsed = -1;
  RunScripted(host, [&] {
    dos::DrainKeyboard(50);
    elapsed = host.Now();
  });
  EXPECT_EQ(host.keys_left(), std::string(15, 'z'));
  EXPECT_EQ(elapsed, 0);
  // With nothing typed, the drain must still come back without moving the clock.
  host::ScriptedHost empty;
  RunScripted(empty, [&] { dos::DrainKeyboard(50); });
  EXPECT_EQ(empty.Now(), 0);
}

TEST(Speaker, TonesFollowTheClockAndLowOnesAreIgnored) {
  host::ScriptedHost host;
  RunScripted(host, [] {
    // 1193181 / 18 is 66287, more than a 16-bit timer divisor can hold, so this tone leaves no
    // entry in the list.
    dos::ToneOn(18);
    dos::QuietDelay(3);
    dos::ToneOn(270);
    dos::QuietDelay(5000);
    dos::ToneOff();
  });
  ASSERT_EQ(host.tones().size(), 2u);
  EXPECT_EQ(host.tones()[0].micros, 3000);
  // The inner division is an integer one: 1193181 / 270 gives 4419, so the real pitch is about
  // 270.01 Hz. The expected value has to repeat that rounding to match.
  EXPECT_DOUBLE_EQ(host.tones()[0].hz, 1193181.0 / (1193181 / 270));
  // The times add up on one clock: 3 ms before the tone and 5000 ms during it make 5'003'000
  // microseconds.
  EXPECT_EQ(host.tones()[1].micros, 5'003'000);
  EXPECT_EQ(host.tones()[1].hz, 0);
}

}  // namespace
