// GLYADELO's program: shows one row-RLE picture file on the graphics screen until a key is pressed.
#include <cstdint>
#include <span>

#include "dos/dos.h"
#include "dos/graphics.h"
#include "dos/helpers.h"
#include "viewer/view_decoder.h"

namespace viewer {
namespace {

using namespace dos;

// Prints the help and returns true when no file name was given, which tells Glyadelo to stop; with
// a name it returns false and prints nothing.
bool CheckCommandLine() {
  if (!ArgWord(1).empty()) return false;
  WriteLine("");
  WriteLine(" ДАННАЯ УТИЛИТА ВЫВОДИТ ФАЙЛ ФОРМАТА  .BMN НА ЭКРАН. В ТЕКУЩЕМ КАТАЛОГЕ");
  WriteLine(" ДОЛЖЕН НАХОДИТЬСЯ ДРАЙВЕР EGAVGA.BGI <СКОПИРУЙТЕ ЕГО ИЗ ИГРЫ>. ПАРАМЕТРЫ");
  WriteLine(" КОМАНДНОЙ СТРОКИ: GLYADELO  ИМЯ ФАЙЛА КАРТИНКИ .");
  WriteLine(" НАПРИМЕР:   GLYADELO SCHWAINE.BMN");
  WriteLine("");
  WriteLine(" УТИЛИТА РАБОТАЕТ И С ДРУГИМИ .BM? ,НО НЕ .BMP");
  ToneOn(270);
  QuietDelay(5000);
  ToneOff();
  return true;
}

void DrawImageFile() {
  BinFile file;
  BinOpenForReading(file, ArgWord(1));
  IoCheck();
  // The size is taken before any read because DrawImage uses it to cut its chunks, so BinRead
  // isn't asked for bytes past the end.
  const std::uint64_t remaining = BinSize(file);
  IoCheck();
  viewer::DrawImage(remaining, [&file](std::span<std::uint8_t> chunk) {
    BinRead(file, chunk);
    IoCheck();
  });
}

}  // namespace

void Glyadelo() {
  QuietDelay(30);
  DrainKeyboard(50);
  // This comes before StartGraphics, so the help is written without the graphics screen being
  // opened.
  if (CheckCommandLine()) ExitProgram(0);
  StartGraphics();
  DrawImageFile();
  while (!KeyWaiting()) {
  }
  dos::gfx::CloseGraphics();
  ExitProgram(0);
}

}  // namespace viewer
