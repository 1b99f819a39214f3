// PlayTone, Click, WritePatch and the short-file guard.
#include "patchers/patch_tools.h"

#include "dos/helpers.h"

namespace patchers {

using namespace dos;

void PlayTone(int hz, std::uint16_t milliseconds) {
  ToneOn(hz);
  QuietDelay(milliseconds);
  ToneOff();
}

void Click() {
  PlayTone(400, 50);
}

void WritePatch(BinFile& save, const Patch& patch) {
  BinSeek(save, patch.offset);
  IoCheck();
  if (!patch.one_byte_at_a_time) {
    BinWrite(save, patch.bytes);
    IoCheck();
    return;
  }
  // One seek is enough, as each write moves the position on: with offset 27701, byte 0 lands there
  // and byte 1 at 27702.
  for (std::size_t i = 0; i < patch.bytes.size(); ++i) {
    BinWrite(save, patch.bytes.subspan(i, 1));
    IoCheck();
  }
}

void RefuseShortSave(BinFile& save, std::uint32_t needed, std::string_view message) {
  const std::uint32_t size = BinSize(save);
  IoCheck();
  // A file of exactly `needed` bytes passes, since its last offset is needed - 1: with 27703,
  // offset 27702 still lies inside the file.
  if (size >= needed) return;
  BinClose(save);
  IoCheck();
  WriteLine("");
  WriteLine(message);
  PlayTone(100, 700);
  ExitProgram(kShortSaveExitCode);
}

}  // namespace patchers
