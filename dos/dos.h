// Console, keyboard, speaker, clock, command-line, file and exit services: the
// operations every program is written against.
//
// Console text is code page 866. A failed operation records a DOS failure code
// that `IoCheck` turns into the run-time failure report.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace dos {

// DOS failure codes.
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kInvalidNumber = 106;

inline constexpr int kBreakExitCode = 255;

// Runs `program`, named `name`, as a whole program on `host` with the given
// command line (`args[0]` as it was started) and gives its exit code.
int RunProgram(host::Host& host, std::string_view name, std::vector<std::string> args,
               const std::function<void()>& program);

// Ends the program with an exit code (unwinding back to RunProgram).
[[noreturn]] void ExitProgram(int code);

// The failure code of the last operation, 0 for none.
int IoError();
// Ends the program with the run-time failure report when an operation failed.
// The report's location is the source line of the check.
void IoCheck(unsigned line = __builtin_LINE());

// UTF-8 text from the program's source, as the code page 866 text it stands for.
std::string Text(std::string_view utf8);

// Console.
void ConWrite(std::string_view text);
void ConNewLine();
void ConClear();
void ConSetMode(int mode);  // 1: 40 x 25, 3: 80 x 25
void ConSetColour(int colour);
void ConSetBackground(int colour);
std::int32_t ConReadNumber();
std::uint8_t ConReadChar();
// True once ConReadChar has met the end of standard input.
bool ConInputEnded();

// Keyboard.
bool KeyWaiting();
std::uint8_t KeyGet();
// True when the keys come from a person at a terminal or a window; false when
// standard input is a pipe or a file of answers (and no window is open).
bool KeysTyped();

// Speaker and time.
void ToneOn(int hz);
void ToneOff();
void WaitMs(unsigned milliseconds);
void ClockRead(int& hour, int& minute, int& second, int& hundredths);
void SetInterruptsMasked(bool masked);

// Command line: the N-th word, empty if absent.
std::string ArgWord(int n);

// Byte files.
// An open file. Reads and writes go through a buffer of the file's own, so
// that row-by-row programs make few system calls; written bytes reach the
// file at the latest when the program next waits (for a key, a pause or a
// tone), at BinClose, or when the program ends in any other way.
struct BinFile {
  BinFile();
  BinFile(const BinFile&) = delete;
  BinFile& operator=(const BinFile&) = delete;
  ~BinFile();

  struct Buffer;
  int descriptor = -1;
  bool read_only = false;
  std::uint64_t position = 0;
  std::unique_ptr<Buffer> buffer;
  // The running program's list of open files, while this one is in it.
  std::vector<BinFile*>* open_files = nullptr;
};
// The size of each open file's buffer: reads at least this long go straight
// to the caller's memory.
inline constexpr std::size_t kBinBufferBytes = 256 * 1024;
void BinOpen(BinFile& file, std::string_view name);
// The same for a file the program only reads: a read-only file or disk is no failure.
void BinOpenForReading(BinFile& file, std::string_view name);
void BinCreate(BinFile& file, std::string_view name);
void BinSeek(BinFile& file, std::uint64_t position);
void BinRead(BinFile& file, std::span<std::uint8_t> buffer);
// Starts, on a thread of the file services, the read that a BinRead of
// `into` at `position` will ask for (nothing for reads shorter than the
// file buffer, which it serves anyway); that BinRead then only waits for
// it. `into` must be left alone until a BinRead or BinClose of the file.
void BinReadAhead(BinFile& file, std::uint64_t position, std::span<std::uint8_t> into);
void BinWrite(BinFile& file, std::span<const std::uint8_t> bytes);
// BinWrite in two steps, for bytes made in place: room for up to `length`
// (at least 1) bytes at the file's position, empty with the failure code set
// when BinWrite would fail; then how many of them were filled, which are
// written as BinWrite writes.
std::span<std::uint8_t> BinWriteRoom(BinFile& file, std::size_t length);
void BinWriteFilled(BinFile& file, std::size_t length);
std::uint64_t BinSize(BinFile& file);
void BinClose(BinFile& file);

// True when both names lead to one and the same existing file.
bool SameExistingFile(std::string_view first, std::string_view second);

// At most `limit` bytes of the regular file `name`; `too_long` tells whether
// it held more. Nothing when it cannot be opened or is no regular file.
std::optional<std::vector<std::uint8_t>> ReadSmallFile(std::string_view name, std::size_t limit,
                                                       bool& too_long);
// The folder of the installed package's data files (the display driver, the
// sample picture), found from where the running program lies, so that an
// unpacked package works under any root: PROGRAM_FOLDER/../share/bmn-tools/.
inline constexpr char kPackageName[] = "bmn-tools";
std::string InstalledDataFolder();
// The folder the running program lies in, with a trailing "/"; empty when
// the system does not tell.
std::string ProgramFolder();

// Whether `name` leads to something: a dangling link does not.
bool FileExists(std::string_view name);

// A name as the file system has it: a bare name that does not exist in that
// exact case is looked up case-blind in its folder, and used when exactly one
// file matches (DOS names are case-blind).
std::string ResolveName(std::string_view name);

// The running program's own name ("GLYADELO").
std::string ProgramName();

}  // namespace dos
