// Code page 866 tables: Cyrillic letters, box drawing, and the last row of signs.
#include "formats/cp866.h"

#include <array>

namespace formats::cp866 {
namespace {

// Bytes 128 to 255, sixteen to a row.
constexpr std::array<char32_t, 128> kUpperHalf = {
    // 0x80: А..П
    0x0410,
    0x0411,
    0x0412,
    0x0413,
    0x0414,
    0x0415,
    0x0416,
    0x0417,  //
    0x0418,
    0x0419,
    0x041A,
    0x041B,
    0x041C,
    0x041D,
    0x041E,
    0x041F,
    // 0x90: Р..Я
    0x0420,
    0x0421,
    0x0422,
    0x0423,
    0x0424,
    0x0425,
    0x0426,
    0x0427,  //
    0x0428,
    0x0429,
    0x042A,
    0x042B,
    0x042C,
    0x042D,
    0x042E,
    0x042F,
    // 0xA0: а..п
    0x0430,
    0x0431,
    0x0432,
    0x0433,
    0x0434,
    0x0435,
    0x0436,
    0x0437,  //
    0x0438,
    0x0439,
    0x043A,
    0x043B,
    0x043C,
    0x043D,
    0x043E,
    0x043F,
    // 0xB0: ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐
    0x2591,
    0x2592,
    0x2593,
    0x2502,
    0x2524,
    0x2561,
    0x2562,
    0x2556,  //
    0x2555,
    0x2563,
    0x2551,
    0x2557,
    0x255D,
    0x255C,
    0x255B,
    0x2510,
    // 0xC0: └┴┬├─┼╞╟╚╔╩╦╠═╬╧
    0x2514,
    0x2534,
    0x252C,
    0x251C,
    0x2500,
    0x253C,
    0x255E,
    0x255F,  //
    0x255A,
    0x2554,
    0x2569,
    0x2566,
    0x2560,
    0x2550,
    0x256C,
    0x2567,
    // 0xD0: ╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀
    0x2568,
    0x2564,
    0x2565,
    0x2559,
    0x2558,
    0x2552,
    0x2553,
    0x256B,  //
    0x256A,
    0x2518,
    0x250C,
    0x2588,
    0x2584,
    0x258C,
    0x2590,
    0x2580,
    // 0xE0: р..я
    0x0440,
    0x0441,
    0x0442,
    0x0443,
    0x0444,
    0x0445,
    0x0446,
    0x0447,  //
    0x0448,
    0x0449,
    0x044A,
    0x044B,
    0x044C,
    0x044D,
    0x044E,
    0x044F,
    // 0xF0: ЁёЄєЇїЎў°∙·√№¤■ and the no-break space
    0x0401,
    0x0451,
    0x0404,
    0x0454,
    0x0407,
    0x0457,
    0x040E,
    0x045E,  //
    0x00B0,
    0x2219,
    0x00B7,
    0x221A,
    0x2116,
    0x00A4,
    0x25A0,
    0x00A0,
};

// Writes one to three bytes and has no four-byte form. That is enough because its only caller
// passes values from ToUnicode, the largest of which is 0x25A0.
void AppendUtf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    // The Cyrillic capital 0x0410 gives 0xD0 here and 0x90 on the next line.
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace

char32_t ToUnicode(std::uint8_t byte) {
  // The table starts at byte 128, so byte 0xF0 reads index 112, which holds 0x0401.
  return byte < 0x80 ? byte : kUpperHalf[byte - 0x80];
}

std::optional<std::uint8_t> FromUnicode(char32_t code_point) {
  if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
  // A linear search is enough for 128 entries. No value occurs twice in the table, so each byte
  // passed through ToUnicode comes back as itself.
  for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
    if (kUpperHalf[i] == code_point) return static_cast<std::uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

std::string ToUtf8(std::string_view text) {
  std::string out;
  // Only a starting guess: ASCII takes one byte and Cyrillic two, but box drawing takes three, and
  // the string then grows by itself.
  out.reserve(text.size() * 2);
  for (char c : text) AppendUtf8(out, ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

std::string FromUtf8(std::string_view utf8) {
  std::string out;
  // The decoder lives for this call only, so a character cut off at the end of the text leaves no
  // output, not even a '?'.
  Utf8Decoder decoder;
  for (char c : utf8) {
    if (auto code_point = decoder.Feed(static_cast<std::uint8_t>(c))) {
      out += static_cast<char>(FromUnicode(*code_point).value_or('?'));
    }
  }
  return out;
}

// Carries a character's state from call to call: a lead byte stores its payload bits and the count
// still due, and each continuation byte shifts in six more. For 0xD0 0x90, 0x10 becomes 0x10 * 64
// + 0x10 = 0x410.
std::optional<char32_t> Utf8Decoder::Feed(std::uint8_t byte) {
  if (bytes_left_ > 0 && (byte & 0xC0) == 0x80) {
    partial_ = (partial_ << 6) | (byte & 0x3F);
    if (--bytes_left_ > 0) return std::nullopt;
    // Overlong forms, surrogates and values past Unicode are malformed.
    if (partial_ < smallest_ || (partial_ >= 0xD800 && partial_ <= 0xDFFF) || partial_ > 0x10FFFF) {
      return std::nullopt;
    }
    return partial_;
  }
  // Any other byte abandons an unfinished character but is still read afresh, so 0xD0 followed by
  // 0x41 gives just the letter A.
  bytes_left_ = 0;
  if (byte < 0x80) return byte;
  if ((byte & 0xE0) == 0xC0) {
    partial_ = byte & 0x1F;
    bytes_left_ = 1;
    // The bound catches overlong forms: 0xC1 0x81 adds up to 0x41, below 0x80, and is dropped.
    smallest_ = 0x80;
  } else if ((byte & 0xF0) == 0xE0) {
    partial_ = byte & 0x0F;
    bytes_left_ = 2;
    smallest_ = 0x800;
  } else if ((byte & 0xF8) == 0xF0) {
    partial_ = byte & 0x07;
    bytes_left_ = 3;
    smallest_ = 0x10000;
  }
  // Reached after a lead byte, and also by a stray continuation byte or one from 0xF8 up, which
  // leave nothing awaited.
  return std::nullopt;
}

}  // namespace formats::cp866
