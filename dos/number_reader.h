// Reading a number the way a DOS program's Read does: a typed, edited line,
// then one blank-separated word of it taken as a number.
#pragma once

#include <cstdint>
#include <string_view>

namespace dos {

namespace detail {
struct Runtime;
}

struct NumberResult {
  bool valid;
  std::int32_t value;
};

// One word: an optional "+" or "-", then decimal digits, or "$" and hex digits.
// Decimal must fit 32 bits signed; hex may use all 32 bits (two's complement).
NumberResult ParseNumberWord(std::string_view word);

// Skips blanks and line ends (typing further lines as needed), then takes at
// most 32 non-blank characters as the number; the rest stays for the next read.
NumberResult ReadNumber(detail::Runtime& runtime);

}  // namespace dos
