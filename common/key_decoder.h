// Turns the bytes a terminal sends for keys into DOS characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cp866.h"

namespace keys {

// Scan codes of the extended keys, as the second character after a 0.
namespace scan {
inline constexpr std::uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65,
                              kF8 = 66, kF9 = 67, kF10 = 68, kF11 = 133, kF12 = 134;
inline constexpr std::uint8_t kHome = 'G', kUp = 'H', kPageUp = 'I', kLeft = 'K', kRight = 'M',
                              kEnd = 'O', kDown = 'P', kPageDown = 'Q', kInsert = 'R',
                              kDelete = 'S';
}  // namespace scan

inline constexpr std::uint8_t kEnter = 13, kBackspace = 8, kTab = 9, kEscape = 27;

class KeyDecoder {
 public:
  // `utf8` tells how the terminal encodes text: UTF-8, or code page 866 bytes.
  explicit KeyDecoder(bool utf8) : utf8_(utf8) {}

  // Decodes `bytes`, appending DOS characters to `keys`. Returns true when a
  // Ctrl-C was among them. An escape sequence may stay incomplete until the
  // next call or until `Timeout`.
  bool Feed(std::string_view bytes, std::string& keys);
  // No further byte came soon after an incomplete escape sequence: a lone Esc
  // is the Esc key; anything else pending is dropped.
  void Timeout(std::string& keys);
  bool EscapePending() const { return !pending_.empty(); }

 private:
  void DecodePending(std::string& keys, bool timed_out);
  void Plain(std::uint8_t byte, std::string& keys, bool& ctrl_c);

  bool utf8_;
  std::string pending_;
  cp866::Utf8Decoder text_decoder_;
};

}  // namespace keys
