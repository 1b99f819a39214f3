// Turns the bytes a terminal sends for keys into DOS characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/cp866.h"
#include "host/keys.h"

namespace host {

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
  // `bytes` as one character in the terminal's encoding, if they are one.
  std::optional<char32_t> OneCharacter(std::string_view bytes) const;

  bool utf8_;
  std::string pending_;
  char string_ = 0;             // the kind of string being swallowed ('_', 'P', ']'), or 0
  bool string_escape_ = false;  // its last byte was Esc
  formats::cp866::Utf8Decoder text_decoder_;
};

}  // namespace host
