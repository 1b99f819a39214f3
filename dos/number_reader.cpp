// Line editing and number words for ConReadNumber.
#include "dos/number_reader.h"

#include <string>

#include "dos/dos.h"
#include "dos/runtime.h"

namespace dos {
namespace {

// Turns typed lines into 32-bit numbers, one word per read. ReadNumber takes the next word of the
// line kept in the runtime, and has TypeLine fetch a new line only when nothing but blanks is
// left; ParseNumberWord then judges the word. Line and position outlive the call, so "12 34" typed
// once serves two reads.
constexpr std::size_t kMaxLineLength = 126;
constexpr std::size_t kMaxWordLength = 32;

constexpr std::uint8_t kRecallOne = 4;  // Ctrl-D
constexpr std::uint8_t kRecallAll = 6;  // Ctrl-F
constexpr std::uint8_t kEraseOne = 8;   // Backspace
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEraseLine = 27;  // Esc

bool IsBlank(char c) {
  // CR and LF count as blanks too. Without the cast, a byte from 0x80 up would be negative where
  // char is signed, and pass as a blank.
  return static_cast<std::uint8_t>(c) <= ' ';
}

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

// Types one line with echo and editing; the line ends with CR LF in the buffer.
void TypeLine(detail::Runtime& runtime) {
  std::string typed;
  const auto append = [&](char c) {
    if (typed.size() >= kMaxLineLength) return;
    typed += c;
    ConWrite(std::string_view(&typed.back(), 1));
  };
  const auto erase = [&] {
    typed.pop_back();
    ConWrite("\b \b");
  };
  for (;;) {
    const std::uint8_t key = KeyGet();
    if (key == 0) {
      KeyGet();  // the scan code of an extended key: not an editing key here
    } else if (key == kEnter) {
      ConNewLine();
      break;
    } else if (key == kEraseOne) {
      if (!typed.empty()) erase();
    } else if (key == kEraseLine) {
      while (!typed.empty()) erase();
    } else if (key == kRecallOne) {
      // The length typed so far is the index into the previous line: with "12" typed and "3456"
      // before it, this adds "5".
      if (runtime.previous_line.size() > typed.size()) append(runtime.previous_line[typed.size()]);
    } else if (key == kRecallAll) {
      // At the length limit append adds nothing, so the limit is tested here as well; otherwise a
      // longer previous line would keep the loop running.
      while (runtime.previous_line.size() > typed.size() && typed.size() < kMaxLineLength) {
        append(runtime.previous_line[typed.size()]);
      }
    } else if (key >= ' ') {
      append(static_cast<char>(key));
    }
  }
  runtime.previous_line = typed;
  runtime.line = typed + "\r\n";
  runtime.line_position = 0;
}

}  // namespace

NumberResult ParseNumberWord(std::string_view word) {
  constexpr NumberResult kBad{false, 0};
  bool negative = false;
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
    negative = word[0] == '-';
    word.remove_prefix(1);
  }
  int base = 10;
  if (!word.empty() && word[0] == '$') {
    base = 16;
    word.remove_prefix(1);
  }
  if (word.empty()) return kBad;
  std::uint64_t magnitude = 0;
  // Testing against this after each digit also keeps the 64-bit magnitude from overflowing.
  // "-2147483648" is accepted, "2147483648" is not.
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
  for (char c : word) {
    const int digit = DigitValue(c, base);
    if (digit < 0) return kBad;
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return kBad;
  }
  auto value = static_cast<std::uint32_t>(magnitude);
  // Negated as unsigned, which wraps: 0x80000000 stays the same and becomes the lowest 32-bit
  // value.
  if (negative) value = 0u - value;
  return {true, static_cast<std::int32_t>(value)};
}

NumberResult ReadNumber(detail::Runtime& runtime) {
  for (;;) {
    const std::string& line = runtime.line;
    std::size_t& position = runtime.line_position;
    while (position < line.size() && IsBlank(line[position])) ++position;
    if (position == line.size()) {
      TypeLine(runtime);
      continue;
    }
    const std::size_t start = position;
    // A word of 40 characters gives 32 now and 8 to the next read. The position moves on before
    // the word is judged, so a bad word is not read again.
    while (position < line.size() && !IsBlank(line[position]) &&
           position - start < kMaxWordLength) {
      ++position;
    }
    return ParseNumberWord(std::string_view(line).substr(start, position - start));
  }
}

}  // namespace dos
