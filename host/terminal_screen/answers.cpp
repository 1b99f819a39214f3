// Terminal replies, told from keys and read.
#include "host/terminal_screen/answers.h"

#include <algorithm>
#include <charconv>

namespace host::terminal_screen {
namespace {

// Cuts terminal replies out of a byte stream and turns them into an Answers. ReplyLength looks
// only at the front of the bytes and says how long a reply there is. ReadAnswers expects strings
// already cut that way, tells their kinds apart by prefix and last byte, and takes the numbers out
// of control sequences with Parameters. Nothing is kept between calls, so bytes of an unfinished
// reply must be passed again with what follows them.
constexpr char kEscape = '\x1b';

// The numbers of "ESC [ <private> n ; n ; ... <final>".
std::vector<int> Parameters(std::string_view reply) {
  std::vector<int> numbers;
  std::size_t at = 2;
  while (at < reply.size() && (reply[at] == '?' || reply[at] == '>')) ++at;
  const std::size_t end = reply.size() - 1;
  while (at < end) {
    int value = 0;
    const auto [next, error] = std::from_chars(reply.data() + at, reply.data() + end, value);
    // An empty or overflowing number counts as 0 and keeps its place, so later ones do not shift:
    // "ESC [ ? 62 ; ; 4 c" gives 62, 0, 4.
    numbers.push_back(error == std::errc() ? value : 0);
    at = static_cast<std::size_t>(next - reply.data());
    while (at < end && reply[at] != ';') ++at;
    ++at;
  }
  return numbers;
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

}  // namespace

std::size_t ReplyLength(std::string_view bytes) {
  if (bytes.empty() || bytes[0] != kEscape) return 0;
  // A lone escape may be the Escape key or the start of a reply; the bytes alone cannot settle it.
  if (bytes.size() < 2) return std::string_view::npos;
  const char kind = bytes[1];
  if (kind == '_' || kind == 'P' || kind == ']') {
    for (std::size_t at = 2; at < bytes.size(); ++at) {
      if (bytes[at] == '\a' && kind == ']') return at + 1;
      if (bytes[at] == kEscape) {
        // This escape may be the first half of the ending "ESC \", split between two reads.
        if (at + 1 == bytes.size()) return std::string_view::npos;
        if (bytes[at + 1] == '\\') return at + 2;
      }
    }
    return std::string_view::npos;
  }
  if (kind != '[') return 0;
  std::size_t at = 2;
  while (at < bytes.size() && bytes[at] >= 0x20 && bytes[at] <= 0x3F) ++at;
  if (at == bytes.size()) return std::string_view::npos;
  const bool private_reply = bytes.size() > 2 && (bytes[2] == '?' || bytes[2] == '>');
  // The final byte is counted in: "ESC [ ? 6 2 ; 4 c" gives 8, while an arrow key's "ESC [ A"
  // gives 0.
  return private_reply || bytes[at] == 't' ? at + 1 : 0;
}

bool IsDeviceAttributes(std::string_view reply) {
  return StartsWith(reply, "\x1b[?") && reply.back() == 'c';
}

Answers ReadAnswers(const std::vector<std::string>& replies) {
  Answers answers;
  // A terminal is believed only as far as a screen can be: a number past
  // that is taken as that far, one below 0 (or too large to read) as not
  // said.
  const auto size = [](int value, int most) { return std::clamp(value, 0, most); };
  // Replies may come in any order, and a later one of the same kind overwrites the sizes, name or
  // modes. None may be empty, as the last byte is read.
  for (const std::string& reply : replies) {
    if (StartsWith(reply, "\x1b_G")) {
      // "ESC _ G i=31 ; OK ESC \": our query, answered without an error.
      const auto semicolon = reply.find(';');
      if (reply.find("i=31") != std::string::npos && semicolon != std::string::npos &&
          reply.compare(semicolon + 1, 2, "OK") == 0) {
        answers.kitty = true;
      }
    } else if (StartsWith(reply, "\x1bP>|")) {
      // Drops the four bytes before the name and the two of the closing "ESC \".
      answers.name = reply.substr(4, reply.size() - 6);
    } else if (IsDeviceAttributes(reply)) {
      answers.answered = true;
      const std::vector<int> numbers = Parameters(reply);
      // A VT220 or later lists its extensions after its class; 4 is sixel.
      for (std::size_t i = 1; i < numbers.size(); ++i) {
        if (numbers[0] >= 62 && numbers[i] == 4) answers.sixel = true;
      }
    } else if (StartsWith(reply, "\x1b[?2;0;") && reply.back() == 'S') {
      const std::vector<int> numbers = Parameters(reply);
      if (numbers.size() == 4) {
        answers.sixel_width = size(numbers[2], kMostPixels);
        answers.sixel_height = size(numbers[3], kMostPixels);
      }
    } else if (StartsWith(reply, "\x1b[?") && reply.ends_with("$y")) {
      const std::vector<int> numbers = Parameters(reply);
      // Other values, such as 0 for a mode the terminal does not know, leave the field at 0.
      if (numbers.size() == 2 && numbers[1] >= 1 && numbers[1] <= 2) {
        if (numbers[0] == 7) answers.modes.wrap = numbers[1];
        if (numbers[0] == 25) answers.modes.cursor = numbers[1];
        if (numbers[0] == 80) answers.modes.sixel_display = numbers[1];
      }
    } else if (reply.back() == 't') {
      const std::vector<int> numbers = Parameters(reply);
      // Height comes before width: "ESC [ 4 ; 600 ; 800 t" is 800 wide and 600 high.
      if (numbers.size() == 3 && numbers[0] == 4) {
        answers.height = size(numbers[1], kMostPixels);
        answers.width = size(numbers[2], kMostPixels);
      } else if (numbers.size() == 3 && numbers[0] == 6) {
        answers.cell_height = size(numbers[1], kMostCellPixels);
        answers.cell_width = size(numbers[2], kMostCellPixels);
      }
    }
  }
  return answers;
}

}  // namespace host::terminal_screen
