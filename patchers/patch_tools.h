// What the save patchers share: tones through QuietDelay, patches written at
// fixed offsets, and the guard against files too short to be the game's save.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "dos/dos.h"

namespace patchers {

// ToneOn, QuietDelay for the duration, ToneOff.
void PlayTone(int hz, std::uint16_t milliseconds);
// The answer to a wrong key: 400 Hz for 50 ms.
void Click();

struct Patch {
  char name;
  std::uint32_t offset;
  std::span<const std::uint8_t> bytes;
  bool one_byte_at_a_time;  // else one write of all the bytes
};

// Seeks the open save file to the patch's offset and writes its bytes, each
// step followed by IoCheck.
void WritePatch(dos::BinFile& save, const Patch& patch);

// A file shorter than `needed` bytes is no save of the game: it is closed
// untouched, `message` is shown with a low tone, and the program ends with
// exit code 1.
void RefuseShortSave(dos::BinFile& save, std::uint32_t needed, std::string_view message);

inline constexpr int kShortSaveExitCode = 1;

}  // namespace patchers
