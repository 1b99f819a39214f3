// Small pieces of the programs' own code that several of them share.
#pragma once

#include <cstdint>
#include <string_view>

namespace dos {

// The interrupt-masking unit: while masked, Ctrl-Break is held back.
void MaskInterrupts();
void UnmaskInterrupts();
// A wait with interrupts masked; always ends unmasked.
void QuietDelay(std::uint16_t milliseconds);

// Throws away up to `polls` waiting characters; never waits.
void DrainKeyboard(int polls);

// Enters graphics mode, or reports the graphics error and ends with exit code 1.
void StartGraphics();

// One line of the program's own text (UTF-8 in the source, written in code
// page 866): ConWrite, IoCheck, ConNewLine, IoCheck.
void WriteLine(std::string_view utf8);

}  // namespace dos
