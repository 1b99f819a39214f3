// Keys as DOS delivers them: a character, or 0 and then the scan code of an
// extended key. The names of the few that the programs and back ends use.
#pragma once

#include <cstdint>

namespace host::keys {

// Scan codes of the extended keys, as the second character after a 0.
namespace scan {
inline constexpr std::uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65,
                              kF8 = 66, kF9 = 67, kF10 = 68, kF11 = 133, kF12 = 134;
inline constexpr std::uint8_t kHome = 'G', kUp = 'H', kPageUp = 'I', kLeft = 'K', kRight = 'M',
                              kEnd = 'O', kDown = 'P', kPageDown = 'Q', kInsert = 'R',
                              kDelete = 'S';
}  // namespace scan

inline constexpr std::uint8_t kEnter = 13, kBackspace = 8, kTab = 9, kEscape = 27;

// Alt with a letter or a digit: DOS gives 0 and this scan code (the key's
// place on the keyboard: Q to P are 16 to 25, A to L 30 to 38, Z to M 44
// to 50; the digits 1 to 9 and 0 are 120 to 129). 0 for any other character.
constexpr std::uint8_t AltScanCode(char c) {
  constexpr char kRows[][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  constexpr std::uint8_t kFirst[] = {16, 30, 44};
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(120 + (c - '1'));
  if (c == '0') return 129;
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; kRows[row][i] != '\0'; ++i) {
      if (kRows[row][i] == c) return static_cast<std::uint8_t>(kFirst[row] + i);
    }
  }
  // The punctuation keys of the 101-key keyboard, which gives Alt with
  // them a code of its own.
  constexpr char kMarks[] = "-=[];'`\\,./";
  constexpr std::uint8_t kMarkCodes[] = {130, 131, 26, 27, 39, 40, 41, 43, 51, 52, 53};
  for (int i = 0; kMarks[i] != '\0'; ++i) {
    if (kMarks[i] == c) return kMarkCodes[i];
  }
  return 0;
}

}  // namespace host::keys
