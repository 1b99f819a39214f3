// QuietDelay, DrainKeyboard, StartGraphics and WriteLine.
#include "dos/helpers.h"

#include "dos/dos.h"
#include "dos/graphics.h"

namespace dos {

void MaskInterrupts() {
  SetInterruptsMasked(true);
}

void UnmaskInterrupts() {
  SetInterruptsMasked(false);
}

void QuietDelay(std::uint16_t milliseconds) {
  MaskInterrupts();
  WaitMs(milliseconds);
  UnmaskInterrupts();
}

void DrainKeyboard(int polls) {
  // Bytes piped in are the user's answers, not keys typed ahead by accident.
  if (!KeysTyped()) return;
  for (int poll = 1; poll <= polls; ++poll) {
    if (KeyWaiting()) KeyGet();
  }
}

void StartGraphics() {
  int driver = gfx::kAutoDetect;
  int mode = 0;
  gfx::InitGraph(driver, mode, "");
  const int status = gfx::GraphStatus();
  if (status == 0) return;
  ConWrite("Graphics error: " + gfx::GraphStatusText(status));
  ConNewLine();
  IoCheck();
  ConWrite("Program aborted...");
  ConNewLine();
  IoCheck();
  ExitProgram(1);
}

void WriteLine(std::string_view utf8) {
  ConWrite(Text(utf8));
  IoCheck();
  ConNewLine();
  IoCheck();
}

}  // namespace dos
