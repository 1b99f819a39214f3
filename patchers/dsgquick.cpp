// DSGQUICK: writes one prepared block into a Doom save, reading its answer
// from standard input a character at a time.
#include <string>

#include "dos/dos.h"
#include "dos/helpers.h"
#include "patchers/doom_blocks.h"
#include "patchers/patchers.h"

namespace patchers {

using namespace dos;

void Dsgquick() {
  WriteLine("");
  WriteLine("ВНИМАНИЕ!!! Использовать лишь в случае крайней необходимости!");
  WriteLine("Взятие рюкзака может вызвать нежелательный эффект(непроверено).");
  char save_number = 0;
  for (;;) {
    WriteLine("Введи номер модифицируемой сохранённой игры (число от 0 до 5 ; 9 - ВЫХОД) :");
    save_number = static_cast<char>(ConReadChar());
    IoCheck();
    // At the end of the input no answer can come: the program ends, no file changed.
    if (ConInputEnded()) ExitProgram(kNoAnswerExitCode);
    if ((save_number >= '0' && save_number <= '5') || save_number == '9') break;
    WriteLine("       ЧИСЛО ВВЕДЕНО НЕПРАВИЛЬНО");
  }
  if (save_number != '9') {
    std::string name = "doomsav0.dsg";
    name[7] = save_number;
    BinFile save;
    BinOpen(save, name);
    IoCheck();
    BinSeek(save, kQuickOffset);
    IoCheck();
    BinWrite(save, kQuickBlock);
    IoCheck();
    BinClose(save);
    IoCheck();
  }
  ExitProgram(0);
}

}  // namespace patchers
