// Code page 866, the programs' text encoding, and its mapping to Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace formats::cp866 {

// The Unicode code point of a code page 866 byte (bytes below 128 are ASCII).
char32_t ToUnicode(std::uint8_t byte);
// The code page 866 byte of a code point, if the code page has it.
std::optional<std::uint8_t> FromUnicode(char32_t code_point);

// Code page 866 text to UTF-8.
std::string ToUtf8(std::string_view text);
// UTF-8 text (such as a program's string literal) to code page 866. Characters
// the code page lacks become '?'.
std::string FromUtf8(std::string_view utf8);

// Decodes UTF-8 a byte at a time, as keys arrive.
class Utf8Decoder {
 public:
  // Gives a code point once a character is complete; malformed bytes are dropped.
  std::optional<char32_t> Feed(std::uint8_t byte);

 private:
  char32_t partial_ = 0;
  char32_t smallest_ = 0;  // the smallest value that needs this many bytes
  int bytes_left_ = 0;
};

}  // namespace formats::cp866
