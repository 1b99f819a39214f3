// ITDPATCH: patches one saved game of Alone in the Dark 3 ("SAVE?.ITD") in place.
#include <array>
#include <string>

#include "dos/dos.h"
#include "dos/helpers.h"
#include "patchers/patch_tools.h"
#include "patchers/patchers.h"

namespace patchers {
namespace {

using namespace dos;

constexpr std::array<std::uint8_t, 2> kValue20966 = {230, 81};  // 0x51E6, low byte first
constexpr std::array<std::uint8_t, 2> kValue23019 = {235, 89};  // 0x59EB

// clang-format off
constexpr std::array<Patch, 9> kPatches = {{
    // patch  offset  bytes         one byte at a time   written when
    {'A',     44388,  kValue20966,  true},            // always, as soon as the file is open
    {'B',     45006,  kValue20966,  true},            // always, right after A
    {'C',     44998,  kValue23019,  true},            // question 1 answered "1"
    {'D',     45248,  kValue23019,  true},            // question 1 answered "1", after C
    {'E',     45162,  kValue23019,  true},            // question 1 answered "1", after D
    {'F',     44700,  kValue23019,  true},            // question 2 answered "2"
    {'G',     44410,  kValue23019,  true},            // question 2 answered "2", after F
    {'H',     45290,  kValue23019,  true},            // question 2 answered "2", after G
    {'I',     44568,  kValue20966,  true},            // question 3 answered "1"
}};
// clang-format on

// One more than the highest byte written (offset 45291).
constexpr std::uint32_t kSaveMinimumSize = 45292;

const Patch& PatchNamed(char name) {
  return kPatches[name - 'A'];
}

constexpr std::uint8_t kEnter = 13;

// 10 cycles of four retunings; the speaker is switched off once, at the end.
void Meow() {
  for (int cycle = 1; cycle <= 10; ++cycle) {
    ToneOn(30);
    QuietDelay(30);
    ToneOn(120);
    QuietDelay(10);
    ToneOn(20);
    QuietDelay(20);
    ToneOn(1000);
    QuietDelay(3);
  }
  ToneOff();
}

void Introduction() {
  WriteLine("");
  WriteLine("");
  WriteLine("ЗЕБРОВИК СНОВА ЗДЕСЬ И НА ЭТОТ РАЗ ОН ПРЕДСТАВЛЯЕТ УТИЛИТУ ДЛЯ");
  WriteLine("РЕДАКТИРОВАНИЯ ФАЙЛОВ  SAVE?.ITD  В КОТОРЫХ СОХРАНЯЕТСЯ СОСТОЯНИЕ ИГРЫ");
  WriteLine("ALONE IN THE DARK 3. ПОМЕСТИТЕ УТИЛИТУ В КАТАЛОГ В КОТОРОМ НАХОДЯТСЯ");
  WriteLine("ВЫШЕОЗНАЧЕННЫЕ ФАЙЛЮКИ, ЗАПУСТИТЕ ЕЁ И ОТВЕТЬТЕ НА ПАРОЧКУ? ВОПРОСОВ.");
  WriteLine("КОНЕЧНО, В ДУМ АЛОНЕ ПОСЛЕ ЭТОГО НЕ ПРЕВРАТИТСЯ, НО ПОПЫТАТЬСЯ МОЖНО.");
  WriteLine("");
  WriteLine("ВЫБЕРИ НУЖНЫЙ ФАЙЛ С ПОМОЩЬЮ КУРСОРА И ЭНТЕРА.");
  WriteLine("");
  PlayTone(90, 300);
}

// The slot prompt and the cursor keys, until Enter; gives the file name.
std::string ChooseSlot() {
  std::string save_file_name = "SAVE0.ITD";
  char slot_digit = '0';
  for (;;) {
    save_file_name[4] = slot_digit;
    ConWrite(Text("РЕДАКТИРОВАТЬ ФАЙЛ "));
    IoCheck();
    ConWrite(save_file_name);
    IoCheck();
    ConWrite(Text(" ? ЕСЛИ ДА, ТО ЖМИ НА ЭНТЕР."));
    IoCheck();
    ConNewLine();
    IoCheck();
    DrainKeyboard(50);
    std::uint8_t key = KeyGet();
    // An extended key's 0 is passed over, so the letters H, P, K and M typed
    // as they are act like the cursor keys (deliberately).
    while (key == 0) key = KeyGet();
    switch (key) {
      case kEnter:
        return save_file_name;
      case 'H':
        slot_digit = slot_digit == '9' ? '0' : static_cast<char>(slot_digit + 1);
        break;
      case 'P':
        slot_digit = slot_digit == '0' ? '9' : static_cast<char>(slot_digit - 1);
        break;
      case 'K':
        WriteLine("А ОН НАЛЕВО ПОВЕРНУЛ...");
        break;
      case 'M':
        WriteLine("НЕ ТУДЫ ЖМЁШЬ !!!");
        break;
      default:
        break;
    }
    Click();
  }
}

void QuestionOne(BinFile& save) {
  WriteLine("ФИРМА \"ХВАТАЙ-БЕГИ\" ПРОИЗВОДИТ РАСПРОДАЖУ ЛЕВЫХ ПАТРОНОВ К ДИСКОВОДУ");
  WriteLine("ТИПА ВИНЧЕСТЕР. С 20.00 ДО 7.00 ДЕЙСТВУЕТ СИСТЕМА СКИДОК, ПОСЛЕ 7 -");
  WriteLine("ДАЮТ ДО СЕМИ :)");
  WriteLine("1 - БЕРУ         3 - БЕГУ");
  DrainKeyboard(50);
  for (;;) {
    const std::uint8_t key = KeyGet();
    if (key == kEnter) {
      WriteLine("ОН УКРАЛ МЕШОК ЭЛЕКТРОНОВ - ДЕРЖИ ЕГО! ХВАТАЙ ЕГО!!!");
      Click();
    } else if (key == '1') {
      WriteLine("");
      WriteLine("ПОЛТОННЫ ПАТРОНОВ - А ТЫ НЕ НАДОРВЁШЬСЯ?");
      WritePatch(save, PatchNamed('C'));
      QuietDelay(200);
      WriteLine("НУ И ПОЛВАГОНА ПАТРОНОВ К ПУЛЕМЁШЕ В ПРИДАЧУ - ПОДАРОК ФИРМЫ!");
      WritePatch(save, PatchNamed('D'));
      QuietDelay(200);
      WriteLine("ПРО ДРОБОВИЧЁК ТОЖЕ НЕ ЗАБУДЕМ");
      WritePatch(save, PatchNamed('E'));
      DrainKeyboard(50);
      return;
    } else if (key == '3') {
      return;
    } else {
      Click();  // the 0 of an extended key and its second code each count
    }
  }
}

void QuestionTwo(BinFile& save) {
  for (;;) {
    WriteLine("");
    WriteLine("2 - ЕМ КИТИКЕТ      4 - БЕЗ НЕГО ОБОЙДУСЬ");
    const std::uint8_t key = KeyGet();
    if (key == kEnter) {
      WriteLine("У ТЕБЯ НОСОК ПОРВАЛСЯ...");
      Click();
    } else if (key == '2') {
      Meow();
      WritePatch(save, PatchNamed('F'));
      WriteLine("ОХ, И ВКУСНАЯ ЖЕ ЗТА ЗАРАЗА !!! МЯУ-МЯУ...");
      QuietDelay(500);
      WriteLine("");
      WriteLine("А ТАКЖЕ ДОБАВИМ ЗАПАСНОЕ ЗДОРОВЬЕ И ПАТРОНЫ ДЛЯ КОЛЬТА. <НАЙДЁШЬ НА РЕЛЬСАХ>");
      WritePatch(save, PatchNamed('G'));
      WritePatch(save, PatchNamed('H'));
      return;
    } else if (key == '4') {
      return;
    } else {
      Click();
    }
  }
}

void QuestionThree(BinFile& save) {
  for (;;) {
    WriteLine("");
    WriteLine("ПАТРОНЫ ДЛЯ ВИНЧЕСТЕРА ИЗ НИШИ");
    WriteLine("1 - ВОЗЬМУ ПАРУ МЕШКОВ      3 - ОБОЙДУСЬ");
    const std::uint8_t key = KeyGet();
    if (key == kEnter) {
      WriteLine("РУКИ ПРОЧЬ ОТ ЭНТЭРА!!!");
      Click();
    } else if (key == '1') {
      WritePatch(save, PatchNamed('I'));
      return;
    } else if (key == '3') {
      return;
    } else {
      Click();
    }
  }
}

}  // namespace

void Itdpatch() {
  Introduction();
  const std::string save_file_name = ChooseSlot();

  BinFile save;
  BinOpen(save, save_file_name);
  IoCheck();
  RefuseShortSave(save, kSaveMinimumSize,
                  "ФАЙЛ " + save_file_name +
                      " КОРОЧЕ 45292 БАЙТ - ЭТО НЕ СЕЙВ ALONE IN THE DARK 3. НЕ ТРОГАЮ!");
  WritePatch(save, PatchNamed('A'));
  WritePatch(save, PatchNamed('B'));
  WriteLine("");
  PlayTone(320, 300);

  QuestionOne(save);
  QuestionTwo(save);
  QuestionThree(save);

  BinClose(save);
  IoCheck();
  WriteLine("");
  WriteLine("");
  QuietDelay(130);
  WriteLine("В НАТУРЕ, ГОТОВО.");
  PlayTone(90, 700);
  ExitProgram(0);
}

}  // namespace patchers
