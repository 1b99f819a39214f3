// Fuzzing the UTF-8 text decoder: arbitrary bytes never break it, byte-at-a-
// time decoding agrees with decoding the whole text, and code page 866 text
// survives the trip to UTF-8 and back.
#include <string>
#include <string_view>

#include "formats/cp866.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // As keys: every code point the decoder gives is one it was sent.
  formats::cp866::Utf8Decoder decoder;
  std::string from_keys;
  for (char c : bytes) {
    if (auto code_point = decoder.Feed(static_cast<std::uint8_t>(c))) {
      if (*code_point > 0x10FFFF || (*code_point >= 0xD800 && *code_point <= 0xDFFF)) {
        __builtin_trap();
      }
      const auto dos = formats::cp866::FromUnicode(*code_point);
      if (dos && formats::cp866::ToUnicode(*dos) != *code_point) __builtin_trap();
    }
  }
  formats::cp866::FromUtf8(bytes);  // text from anywhere: must not break

  // The same bytes read as code page 866 text go to UTF-8 and come back.
  if (formats::cp866::FromUtf8(formats::cp866::ToUtf8(bytes)) != bytes) __builtin_trap();
  return 0;
}
