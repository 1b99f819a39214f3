// DSGPATCH: writes prepared resources into a Doom save ("doomsav0.dsg" to "doomsav5.dsg").
#include <cstdint>
#include <string>

#include "dos/dos.h"
#include "dos/helpers.h"
#include "patchers/doom_blocks.h"
#include "patchers/patchers.h"

namespace patchers {
namespace {

using namespace dos;

// The prompts fill this in before PatchSave reads it; a field left at 0 means its choice was not
// made, so each menu branch sets just what it needs.
struct Answers {
  std::int16_t save_number = 0;
  std::int16_t resource_kind = 0;  // 1: the resource block, 2: the weak one
  std::int16_t bio_extra = 0;      // 0: nothing more, 1: improved bio-resource, 2: bio-resource 2
  std::int16_t quit_requested = 0;
};

constexpr const char* kWrongNumber = "       ЧИСЛО ВВЕДЕНО НЕПРАВИЛЬНО";

// The cast wraps before the callers compare the result, so 65545 from ConReadNumber would count as
// 9, the answer that leaves.
std::int16_t ReadNumber() {
  const auto number = static_cast<std::int16_t>(ConReadNumber());  // the low 16 bits count
  IoCheck();
  return number;
}

void AskResourceKind(Answers& answers) {
  WriteLine("  1 - РЕСУРС      2 - СЛАБЫЙ РЕСУРС(для прохождения сундуков-чумаданов-рюбзаков)");
  WriteLine("  3 - 1+УЛУЧШЕННЫЙ БИОРЕСУРС(когда прога хамит)");
  WriteLine("  4 - 1+БИОРЕСУРС2");
  for (;;) {
    const std::int16_t choice = ReadNumber();
    if (choice == 1 || choice == 2) {
      answers.resource_kind = choice;
      return;
    }
    if (choice == 3 || choice == 4) {
      // Choices 3 and 4 are the plain resource block plus an extra: 3 gives bio_extra 1 and 4
      // gives 2, both with resource_kind 1.
      answers.bio_extra = static_cast<std::int16_t>(choice - 2);
      answers.resource_kind = 1;
      return;
    }
    if (choice == 9) {  // not in the menu, but it leaves
      answers.quit_requested = 1;
      return;
    }
    ConClear();
    WriteLine(kWrongNumber);
  }
}

void Write(BinFile& save, std::span<const std::uint8_t> bytes) {
  BinWrite(save, bytes);
  IoCheck();
}

void Seek(BinFile& save, std::uint32_t offset) {
  BinSeek(save, offset);
  IoCheck();
}

void PatchSave(const Answers& answers) {
  std::string name = "doomsav0.dsg";
  // Needs a save_number from 0 to 5, as Dsgpatch's loop ensures, because it becomes a single
  // character: 3 turns the name into doomsav3.dsg.
  name[7] = static_cast<char>(answers.save_number + '0');
  BinFile save;
  BinOpen(save, name);
  IoCheck();
  Seek(save, kResourceOffset);
  if (answers.resource_kind == 2) {
    Write(save, kWeakResourceBlock);
  } else {
    // Must come before either extra block, which starts at the same offset and replaces the
    // beginning of this one; in the reverse order the extra would be overwritten.
    Write(save, kResourceBlock);
    if (answers.bio_extra == 1) {
      Seek(save, kImprovedBioByteOffset);
      Write(save, std::span(&kImprovedBioByte, 1));
      // The single byte left the file position elsewhere, so the block needs its own seek back.
      Seek(save, kResourceOffset);
      Write(save, kImprovedBioBlock);
    } else if (answers.bio_extra == 2) {
      Seek(save, kResourceOffset);
      Write(save, kBio2Block);
    }
  }
  BinClose(save);
  IoCheck();
}

}  // namespace

void Dsgpatch() {
  ConSetMode(1);
  ConSetColour(10);
  ConSetBackground(0);
  WriteLine("");
  WriteLine("ВНИМАНИЕ!!! Использовать лишь в случае  крайней необходимости!");
  WriteLine("Взятие  рюбзака  вызывает  сбрасывание  игры.");
  WriteLine("Введи :");
  Answers answers;
  for (;;) {
    WriteLine("Введи номер модифицируемой сохранённой  игры (число от 0 до 5 ; 9 - ВЫХОД) :");
    answers.save_number = ReadNumber();
    if (answers.save_number == 9 || (answers.save_number >= 0 && answers.save_number <= 5)) break;
    WriteLine(kWrongNumber);
  }
  // A 9 at either prompt skips PatchSave, so no save is opened, but still reaches the closing mode
  // change.
  if (answers.save_number != 9) {
    AskResourceKind(answers);
    if (answers.quit_requested != 1) PatchSave(answers);
  }
  ConSetMode(3);
  ExitProgram(0);
}

}  // namespace patchers
