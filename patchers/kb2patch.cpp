// KB2PATCH: patches the saved game of King's Bounty 2 ("KB2.DAT") in place.
#include <array>

#include "dos/dos.h"
#include "dos/helpers.h"
#include "patchers/patch_tools.h"
#include "patchers/patchers.h"

namespace patchers {
namespace {

using namespace dos;

constexpr std::array<std::uint8_t, 14> kFourteen253 = {253, 253, 253, 253, 253, 253, 253,
                                                       253, 253, 253, 253, 253, 253, 253};
constexpr std::array<std::uint8_t, 2> kValue61680 = {0xF0, 0xF0};
constexpr std::array<std::uint8_t, 2> kValue65535 = {0xFF, 0xFF};

// clang-format off
constexpr Patch kPatchA = {'A', 27677, kFourteen253, false};  // always, right after opening
constexpr Patch kPatchB = {'B', 27701, kValue61680,  true};   // always, right after A
constexpr Patch kPatchC = {'C', 27691, kValue65535,  true};   // the question answered "1"
// clang-format on

// One more than the highest byte written (offset 27702).
constexpr std::uint32_t kSaveMinimumSize = 27703;

void Introduction() {
  WriteLine("");
  WriteLine("");
  WriteLine("ЗЕБРОВИК СНОВА ЗДЕСЬ И НА ЭТОТ РАЗ ОН ПРЕДСТАВЛЯЕТ УТИЛИТУ ДЛЯ");
  // "КОТОРOM" ends in the Latin letters O and M, as it always has.
  WriteLine("РЕДАКТИРОВАНИЯ ФАЙЛА KB2.DAT  В КОТОРOM СОХРАНЯЕТСЯ СОСТОЯНИЕ ИГРЫ");
  WriteLine("KING BOUNTI 2 ПРИ НАЖАТИИ КЛАВИШИ S.");
  WriteLine("ПОМЕСТИТЕ УТИЛИТУ В КАТАЛОГ ИГРЫ, ЗАПУСТИТЕ ЕЁ И ОТВЕТЬТЕ НА ВОПРОС.");
  WriteLine("ЧТОБЫ ВОСПОЛЬЗОВАТЬСЯ ОТРЕДАКТИРОВАННЫМ ФАЙЛОМ НАЧНИТЕ ИГРУ С ОПЦИИ");
  WriteLine("\"ПРЕЖНЯЯ ИГРА\". ПАРОЧКА ПРИКОЛОВ: ПРИ ВСТРЕЧЕ С ЧЁРНЫМ ВОЛШЕБНИКОМ");
  WriteLine("(ДО КОНТАКТА) НЕСКОЛЬКО РАЗ НАЖМИТЕ НА S; ЕСЛИ В САМОМ НАЧАЛЕ ИГРЫ");
  WriteLine("НАКЛЕПАТЬ РЕСУРСЫ ПО ПОЛНОЙ ПРОГРАММЕ, ТО В ДАЛЬНЕЙШЕМ ВАС ЖДЁТ ОДИН");
  WriteLine("МАЛЕНЬКИЙ СЮРПРИЗ - НЕЧТО НАВРОДЕ ВТОРОЙ СТАДИИ!");
  WriteLine("");
  WriteLine("");
  PlayTone(90, 300);
}

}  // namespace

void Kb2patch() {
  Introduction();

  BinFile save;
  BinOpen(save, "KB2.DAT");
  IoCheck();
  RefuseShortSave(save, kSaveMinimumSize,
                  "ФАЙЛ KB2.DAT КОРОЧЕ 27703 БАЙТ - ЭТО НЕ СЕЙВ KING BOUNTI 2. НЕ ТРОГАЮ!");
  WriteLine("ДОБАВЛЯЕМ ВОЛШЕБНУЮ СИЛУ, ВОЛШЕБСТВА.");
  WritePatch(save, kPatchA);
  WritePatch(save, kPatchB);
  QuietDelay(700);

  WriteLine("");
  WriteLine("НАЖМИ  1  ЧТОБЫ УВЕЛИЧИТЬ АВТОРИТЕТ И  3  ЧТОББЫ ЕГО НЕ УВЕЛИЧИВАТЬ");
  DrainKeyboard(50);
  std::uint8_t key = 0;
  // The 0 of an extended key is a wrong key by itself here.
  while ((key = KeyGet()) != '1' && key != '3') {
    if (key == 'K') WriteLine("А ОН НАЛЕВО ПОВЕРНУЛ...");
    if (key == 'M') WriteLine("НЕ ТУДЫ ЖМЁШЬ !!!");
    Click();
  }
  if (key == '1') {
    WriteLine("ВАШ АВТОРИТЕТ В ВОЙСКАХ РАСТЁТ :)");
    PlayTone(100, 250);
    WritePatch(save, kPatchC);
  }

  BinClose(save);
  IoCheck();
  WriteLine("");
  WriteLine("");
  WriteLine("В НАТУРЕ, ГОТОВО.");
  PlayTone(90, 700);
  ExitProgram(0);
}

}  // namespace patchers
