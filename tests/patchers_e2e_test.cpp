// The save patchers as a person runs them in a UTF-8 terminal, in a folder of
// save files filled with known bytes: what the screen showed, exactly, and
// every byte of every file afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

#include "patchers/doom_blocks.h"
#include "patchers/patchers.h"
#include "tests/kit/e2e_support.h"
#include "tests/kit/test_support.h"

namespace {

using namespace std::chrono_literals;
using kit::Bytes;
using kit::ReadFile;
using kit::TempFolder;
using kit::WriteFile;

// Each test runs one patcher as a separate process and compares its output and its files with
// expectations built by hand. Constants and small builders spell out the screen texts and the
// patches. Session fills a temporary folder, starts the program, types each step's keys once the
// awaited text has appeared, and returns an Outcome. ExpectTranscript then compares the output
// byte for byte, or EndsWithReport checks only its end where a run-time error is due, and
// ExpectFiles rebuilds each listed file from its fill byte and patches. The folder is the only
// state shared between these helpers, so ExpectFiles must follow the session it judges.
std::string Line(const std::string& text) {
  return text + "\r\n";
}

// What is on screen before the keys are typed; then the keys.
struct Step {
  // Awaited before the keys are sent. Tests that join these texts into the whole expected
  // transcript need each one to start exactly where the one before it ended; other tests may leave
  // out what the terminal echoes in between.
  std::string shown;
  std::string typed;
};

// Save files: name on disk, size, fill byte.
struct SaveFile {
  std::string name;
  std::size_t size;
  // Differs between the files of a set where it matters, so that bytes written to the wrong save
  // show up.
  std::uint8_t fill;
};

// Bytes written at an offset of one file.
struct Written {
  // Must match SaveFile::name exactly, letter case included, or ExpectFiles passes over the patch.
  std::string name;
  std::uint32_t offset;
  Bytes bytes;
};

struct Outcome {
  // The program's own exit code, or -1 if it had not ended within the time limit.
  int exit_code;
  std::string transcript;  // what the terminal showed, from the start
};

// Compares transcripts, reporting only where they part.
void ExpectTranscript(const std::string& actual, const std::string& expected) {
  if (actual == expected) return;
  // Ends at the first differing byte, or at the end of the shorter text when one is the beginning
  // of the other.
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  // Up to 60 bytes of context come before the difference: parting at byte 100 prints from 40,
  // parting at byte 20 prints from 0. The start never lies past the end of either text, which
  // substr requires.
  const std::size_t from = at > 60 ? at - 60 : 0;
  ADD_FAILURE() << "transcripts part at byte " << at << "\n  shown:    ..."
                << kit::Escaped(actual.substr(from, 160)) << "\n  expected: ..."
                << kit::Escaped(expected.substr(from, 160));
}

// Runs `program` in a folder with `files`, typing each step's keys once its
// text is on screen (and a person's moment later).
Outcome Session(const std::string& program, const std::vector<SaveFile>& files,
                const std::vector<Step>& steps, TempFolder& folder, bool unprivileged = false) {
  // Files are written before the program starts and overwrite any of the same name. Other files
  // already in the folder stay, so a test can prepare one itself and pass an empty list.
  for (const SaveFile& file : files)
    WriteFile(folder.path() / file.name, Bytes(file.size, file.fill));
  kit::Options options = kit::InFolder(folder.path());
  // Root may write a read-only file: such a session runs as nobody.
  const std::string binary =
      unprivileged ? kit::AsNobodyWhenRoot(options, folder.path(), program) : program;
  kit::Process process(binary, options);
  for (const Step& step : steps) {
    // When the text does not come, the output so far is compared with itself plus that text. They
    // part at the end of the output, so the failure shows the last 60 bytes seen and what was
    // awaited. The remaining steps are dropped, as their keys would answer the wrong question.
    if (!process.Answer(step.shown, step.typed)) {
      ExpectTranscript(process.output(), process.output() + step.shown);
      break;
    }
  }
  const auto code = process.Wait(30s);
  EXPECT_TRUE(code.has_value()) << process.output();
  // -1 is none of the exit codes the tests expect, so a program that hangs also fails the caller's
  // check of the code.
  return {code.value_or(-1), process.output()};
}

// Checks every file: the fill bytes, with `written` laid over them.
void ExpectFiles(const TempFolder& folder, const std::vector<SaveFile>& files,
                 const std::vector<Written>& written) {
  for (const SaveFile& file : files) {
    Bytes expected(file.size, file.fill);
    for (const Written& w : written) {
      if (w.name != file.name) continue;
      // A patch that runs past the end lengthens the expected file, and bytes between the old end
      // and the patch would be zero. ITDPATCH's last patch ends at 45290 + 2 = 45292, exactly the
      // size of SAVE0.ITD, so nothing grows there.
      if (expected.size() < w.offset + w.bytes.size()) expected.resize(w.offset + w.bytes.size());
      // Patches are laid down in list order and a later one wins where two overlap; the DSGPATCH
      // expectations depend on this.
      std::copy(w.bytes.begin(), w.bytes.end(), expected.begin() + w.offset);
    }
    EXPECT_EQ(ReadFile(folder.path() / file.name), expected) << file.name;
  }
}

// The transcript ends with the run-time failure report (and, after a program
// that set colours, the terminal's colour reset on the way out).
bool EndsWithReport(const std::string& transcript, int code) {
  // Searches from the end, and everything from there on must be the report: other text after it
  // makes the check fail.
  const auto at = transcript.rfind("Runtime error");
  if (at == std::string::npos) return false;
  std::string report = transcript.substr(at);
  // The reset sequence is four bytes long: escape, bracket, 0 and m.
  if (report.ends_with("\x1b[0m")) report.resize(report.size() - 4);
  return kit::IsRuntimeErrorReport(report, code);
}

// ITDPATCH --------------------------------------------------------------------

const std::string kItdIntro =
    "\r\n\r\n" + Line("ЗЕБРОВИК СНОВА ЗДЕСЬ И НА ЭТОТ РАЗ ОН ПРЕДСТАВЛЯЕТ УТИЛИТУ ДЛЯ") +
    Line("РЕДАКТИРОВАНИЯ ФАЙЛОВ  SAVE?.ITD  В КОТОРЫХ СОХРАНЯЕТСЯ СОСТОЯНИЕ ИГРЫ") +
    Line("ALONE IN THE DARK 3. ПОМЕСТИТЕ УТИЛИТУ В КАТАЛОГ В КОТОРОМ НАХОДЯТСЯ") +
    Line("ВЫШЕОЗНАЧЕННЫЕ ФАЙЛЮКИ, ЗАПУСТИТЕ ЕЁ И ОТВЕТЬТЕ НА ПАРОЧКУ? ВОПРОСОВ.") +
    Line("КОНЕЧНО, В ДУМ АЛОНЕ ПОСЛЕ ЭТОГО НЕ ПРЕВРАТИТСЯ, НО ПОПЫТАТЬСЯ МОЖНО.") + "\r\n" +
    Line("ВЫБЕРИ НУЖНЫЙ ФАЙЛ С ПОМОЩЬЮ КУРСОРА И ЭНТЕРА.") + "\r\n";
std::string SlotPrompt(char digit) {
  // The digit is part of the text, so waiting for this prompt also proves which slot the cursor
  // keys have reached.
  return Line("РЕДАКТИРОВАТЬ ФАЙЛ SAVE" + std::string(1, digit) +
              ".ITD ? ЕСЛИ ДА, ТО ЖМИ НА ЭНТЕР.");
}
const std::string kLeft = Line("А ОН НАЛЕВО ПОВЕРНУЛ...");
const std::string kRight = Line("НЕ ТУДЫ ЖМЁШЬ !!!");
const std::string kQuestion1 =
    Line("ФИРМА \"ХВАТАЙ-БЕГИ\" ПРОИЗВОДИТ РАСПРОДАЖУ ЛЕВЫХ ПАТРОНОВ К ДИСКОВОДУ") +
    Line("ТИПА ВИНЧЕСТЕР. С 20.00 ДО 7.00 ДЕЙСТВУЕТ СИСТЕМА СКИДОК, ПОСЛЕ 7 -") +
    Line("ДАЮТ ДО СЕМИ :)") + Line("1 - БЕРУ         3 - БЕГУ");
const std::string kYes1 = "\r\n" + Line("ПОЛТОННЫ ПАТРОНОВ - А ТЫ НЕ НАДОРВЁШЬСЯ?") +
                          Line("НУ И ПОЛВАГОНА ПАТРОНОВ К ПУЛЕМЁШЕ В ПРИДАЧУ - ПОДАРОК ФИРМЫ!") +
                          Line("ПРО ДРОБОВИЧЁК ТОЖЕ НЕ ЗАБУДЕМ");
const std::string kQuestion2 = "\r\n" + Line("2 - ЕМ КИТИКЕТ      4 - БЕЗ НЕГО ОБОЙДУСЬ");
const std::string kYes2 =
    Line("ОХ, И ВКУСНАЯ ЖЕ ЗТА ЗАРАЗА !!! МЯУ-МЯУ...") + "\r\n" +
    Line("А ТАКЖЕ ДОБАВИМ ЗАПАСНОЕ ЗДОРОВЬЕ И ПАТРОНЫ ДЛЯ КОЛЬТА. <НАЙДЁШЬ НА РЕЛЬСАХ>");
const std::string kQuestion3 = "\r\n" + Line("ПАТРОНЫ ДЛЯ ВИНЧЕСТЕРА ИЗ НИШИ") +
                               Line("1 - ВОЗЬМУ ПАРУ МЕШКОВ      3 - ОБОЙДУСЬ");
const std::string kItdClosing = "\r\n\r\n" + Line("В НАТУРЕ, ГОТОВО.");

// Slots 0, 3 (in lower case on disk) and 9 exist, each filled differently.
const std::vector<SaveFile> kItdSaves = {
    {"SAVE0.ITD", 45292, 0x11}, {"save3.itd", 46000, 0x33}, {"SAVE9.ITD", 45500, 0x99}};

std::vector<Written> ItdPatches(const std::string& name, const std::string& which) {
  const std::map<char, std::pair<std::uint32_t, Bytes>> table = {
      {'A', {44388, {230, 81}}}, {'B', {45006, {230, 81}}}, {'C', {44998, {235, 89}}},
      {'D', {45248, {235, 89}}}, {'E', {45162, {235, 89}}}, {'F', {44700, {235, 89}}},
      {'G', {44410, {235, 89}}}, {'H', {45290, {235, 89}}}, {'I', {44568, {230, 81}}}};
  std::vector<Written> written;
  // An unknown letter makes at() throw, so a typing mistake in a case cannot quietly expect fewer
  // patches.
  for (char patch : which) written.push_back({name, table.at(patch).first, table.at(patch).second});
  return written;
}

struct ItdCase {
  const char* name;
  std::vector<Step> steps;
  // Not compared when the exit code is 2, where only the error report is checked.
  std::string tail;  // shown after the last step
  int exit_code;
  std::vector<Written> written;
};

TEST(Itdpatch, KeyPaths) {
  // The sequences a terminal sends for the cursor keys. In the slot choice each counts as one key,
  // but at a question it arrives as two wrong keys, so question 2 is printed twice more.
  const std::string up = "\x1b[A", down = "\x1b[B", left = "\x1b[D", right = "\x1b[C";
  // Up raises the slot number and down lowers it, wrapping at both ends: the first case goes 0, 9,
  // 0, 1, 2, 3. Left and right then print a message and the prompt for slot 3 again, x brings back
  // the prompt alone, and Enter opens save3.itd although the prompt names it in capitals.
  const ItdCase cases[] = {
      {"slots wrap round, cursor messages, all yes",
       {{kItdIntro + SlotPrompt('0'), down},
        {SlotPrompt('9'), up},
        {SlotPrompt('0'), up},
        {SlotPrompt('1'), "H"},  // a capital H is cursor up too
        {SlotPrompt('2'), up},
        {SlotPrompt('3'), left},
        {kLeft + SlotPrompt('3'), right},
        {kRight + SlotPrompt('3'), "x"},
        {SlotPrompt('3'), "\r"},
        {"\r\n" + kQuestion1, "1"},
        {kYes1 + kQuestion2, "2"},
        {kYes2 + kQuestion3, "1"}},
       kItdClosing,
       0,
       ItdPatches("save3.itd", "ABCDEFGHI")},
      {"all no",
       {{kItdIntro + SlotPrompt('0'), "\r"},
        {"\r\n" + kQuestion1, "3"},
        {kQuestion2, "4"},
        {kQuestion3, "3"}},
       kItdClosing,
       0,
       ItdPatches("SAVE0.ITD", "AB")},
      {"Enter jokes at every question, a cursor key as two wrong keys",
       {{kItdIntro + SlotPrompt('0'), "\r"},
        {"\r\n" + kQuestion1, "\r"},
        {Line("ОН УКРАЛ МЕШОК ЭЛЕКТРОНОВ - ДЕРЖИ ЕГО! ХВАТАЙ ЕГО!!!"), "1"},
        {kYes1 + kQuestion2, "\r"},
        {Line("У ТЕБЯ НОСОК ПОРВАЛСЯ...") + kQuestion2, up},
        {kQuestion2 + kQuestion2, "4"},
        {kQuestion3, "\r"},
        {Line("РУКИ ПРОЧЬ ОТ ЭНТЭРА!!!") + kQuestion3, "3"}},
       kItdClosing,
       0,
       ItdPatches("SAVE0.ITD", "ABCDE")},
      {"a missing file", {{kItdIntro + SlotPrompt('0'), up}, {SlotPrompt('1'), "\r"}}, "", 2, {}},
      {"Ctrl-C in the slot choice", {{kItdIntro + SlotPrompt('0'), "\x03"}}, "^C\r\n", 255, {}},
  };
  for (const ItdCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that patches from one cannot satisfy or spoil the next.
    TempFolder folder;
    const Outcome outcome = Session("ITDPATCH", kItdSaves, c.steps, folder);
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    if (c.exit_code == 2) {
      EXPECT_TRUE(EndsWithReport(outcome.transcript, 2));
    } else {
      std::string expected;
      // Typed keys are not echoed by this program, so the awaited texts joined together are the
      // whole transcript up to the tail.
      for (const Step& step : c.steps) expected += step.shown;
      ExpectTranscript(outcome.transcript, expected + c.tail);
    }
    // Runs after failing cases too: with an empty patch list, every save must still hold its fill
    // byte throughout.
    ExpectFiles(folder, kItdSaves, c.written);
  }
}

TEST(Itdpatch, RefusesAFileTooShortToBeASave) {
  TempFolder folder;
  // One byte under the limit. Patch H writes bytes 45290 and 45291, and a file of 45291 bytes ends
  // at 45290.
  const std::vector<SaveFile> saves = {{"SAVE9.ITD", 45291, 0x99}};
  const Outcome outcome =
      Session("ITDPATCH", saves, {{kItdIntro + SlotPrompt('0'), "\x1b[B"}, {SlotPrompt('9'), "\r"}},
              folder);
  // A refusal ends with code 1 and a message of the program's own, not with a run-time error
  // report.
  EXPECT_EQ(outcome.exit_code, 1);
  ExpectTranscript(
      outcome.transcript,
      kItdIntro + SlotPrompt('0') + SlotPrompt('9') + "\r\n" +
          Line("ФАЙЛ SAVE9.ITD КОРОЧЕ 45292 БАЙТ - ЭТО НЕ СЕЙВ ALONE IN THE DARK 3. НЕ "
               "ТРОГАЮ!"));
  ExpectFiles(folder, saves, {});
}

TEST(Itdpatch, AReadOnlyFileIsRuntimeError5AndStaysUntouched) {
  TempFolder folder;
  const std::vector<SaveFile> saves = {{"SAVE0.ITD", 45292, 0x11}};
  // Written here and not by Session, because the permissions have to be set before the program
  // starts. Session gets an empty list so that it does not write to the file again.
  WriteFile(folder.path() / "SAVE0.ITD", Bytes(45292, 0x11));
  std::filesystem::permissions(folder.path() / "SAVE0.ITD", std::filesystem::perms(0444));
  // The last argument asks for an unprivileged run; without it root could write the file and no
  // error 5 would come.
  const Outcome outcome =
      Session("ITDPATCH", {}, {{kItdIntro + SlotPrompt('0'), "\r"}}, folder, true);
  EXPECT_EQ(outcome.exit_code, 5);
  EXPECT_TRUE(EndsWithReport(outcome.transcript, 5));
  ExpectFiles(folder, saves, {});
}

// KB2PATCH --------------------------------------------------------------------

const std::string kKbIntro =
    "\r\n\r\n" + Line("ЗЕБРОВИК СНОВА ЗДЕСЬ И НА ЭТОТ РАЗ ОН ПРЕДСТАВЛЯЕТ УТИЛИТУ ДЛЯ") +
    Line("РЕДАКТИРОВАНИЯ ФАЙЛА KB2.DAT  В КОТОРOM СОХРАНЯЕТСЯ СОСТОЯНИЕ ИГРЫ") +
    Line("KING BOUNTI 2 ПРИ НАЖАТИИ КЛАВИШИ S.") +
    Line("ПОМЕСТИТЕ УТИЛИТУ В КАТАЛОГ ИГРЫ, ЗАПУСТИТЕ ЕЁ И ОТВЕТЬТЕ НА ВОПРОС.") +
    Line("ЧТОБЫ ВОСПОЛЬЗОВАТЬСЯ ОТРЕДАКТИРОВАННЫМ ФАЙЛОМ НАЧНИТЕ ИГРУ С ОПЦИИ") +
    Line("\"ПРЕЖНЯЯ ИГРА\". ПАРОЧКА ПРИКОЛОВ: ПРИ ВСТРЕЧЕ С ЧЁРНЫМ ВОЛШЕБНИКОМ") +
    Line("(ДО КОНТАКТА) НЕСКОЛЬКО РАЗ НАЖМИТЕ НА S; ЕСЛИ В САМОМ НАЧАЛЕ ИГРЫ") +
    Line("НАКЛЕПАТЬ РЕСУРСЫ ПО ПОЛНОЙ ПРОГРАММЕ, ТО В ДАЛЬНЕЙШЕМ ВАС ЖДЁТ ОДИН") +
    Line("МАЛЕНЬКИЙ СЮРПРИЗ - НЕЧТО НАВРОДЕ ВТОРОЙ СТАДИИ!") + "\r\n\r\n";
const std::string kKbQuestion =
    Line("ДОБАВЛЯЕМ ВОЛШЕБНУЮ СИЛУ, ВОЛШЕБСТВА.") + "\r\n" +
    Line("НАЖМИ  1  ЧТОБЫ УВЕЛИЧИТЬ АВТОРИТЕТ И  3  ЧТОББЫ ЕГО НЕ УВЕЛИЧИВАТЬ");
const std::string kKbClosing = "\r\n\r\n" + Line("В НАТУРЕ, ГОТОВО.");
// Lower case on disk, while the program's messages say KB2.DAT: the file must be found whatever
// its letter case.
const std::vector<SaveFile> kKbSave = {{"kb2.dat", 30000, 0x5A}};

// A covers 27677 to 27690 and C follows directly at 27691 and 27692. B ends the patched area at
// 27701 + 2 = 27703, which is the smallest size the program accepts.
std::vector<Written> KbPatches(const std::string& which) {
  std::vector<Written> written;
  for (char patch : which) {
    if (patch == 'A') written.push_back({"kb2.dat", 27677, Bytes(14, 253)});
    if (patch == 'B') written.push_back({"kb2.dat", 27701, {0xF0, 0xF0}});
    if (patch == 'C') written.push_back({"kb2.dat", 27691, {0xFF, 0xFF}});
  }
  return written;
}

TEST(Kb2patch, Answer1WritesAllThreePatches) {
  TempFolder folder;
  // The answer is a single key without Enter, and it is not echoed, so the reply follows the
  // question directly.
  const Outcome outcome = Session("KB2PATCH", kKbSave, {{kKbIntro + kKbQuestion, "1"}}, folder);
  EXPECT_EQ(outcome.exit_code, 0);
  ExpectTranscript(outcome.transcript,
                   kKbIntro + kKbQuestion + Line("ВАШ АВТОРИТЕТ В ВОЙСКАХ РАСТЁТ :)") + kKbClosing);
  ExpectFiles(folder, kKbSave, KbPatches("ABC"));
}

// Enter prints nothing that could be waited for, so it is sent in one step with the 3 that ends
// the question.
TEST(Kb2patch, WrongKeysThenAnswer3) {
  TempFolder folder;
  // Cursor left: a click for its 0, then the message and a click for its
  // letter; a capital M: the message and a click; Enter: only a click.
  const Outcome outcome = Session("KB2PATCH", kKbSave,
                                  {{kKbIntro + kKbQuestion, "\x1b[D"},
                                   {Line("А ОН НАЛЕВО ПОВЕРНУЛ..."), "M"},
                                   {Line("НЕ ТУДЫ ЖМЁШЬ !!!"), "\r3"}},
                                  folder);
  EXPECT_EQ(outcome.exit_code, 0);
  ExpectTranscript(outcome.transcript, kKbIntro + kKbQuestion + Line("А ОН НАЛЕВО ПОВЕРНУЛ...") +
                                           Line("НЕ ТУДЫ ЖМЁШЬ !!!") + kKbClosing);
  // Answer 3 only declines patch C; A and B are written before the question is asked.
  ExpectFiles(folder, kKbSave, KbPatches("AB"));
}

TEST(Kb2patch, MissingOrShortFile) {
  {
    TempFolder folder;
    // No steps, because the program ends by itself before it asks anything.
    const Outcome outcome = Session("KB2PATCH", {}, {}, folder);
    EXPECT_EQ(outcome.exit_code, 2);
    // The introduction is printed before the file is opened, so it appears even when there is no
    // file.
    EXPECT_EQ(outcome.transcript.substr(0, kKbIntro.size()), kKbIntro);
    EXPECT_TRUE(EndsWithReport(outcome.transcript, 2));
  }
  {
    TempFolder folder;
    // One byte short of 27703, so the second byte of patch B would fall outside the file.
    const std::vector<SaveFile> short_save = {{"KB2.DAT", 27702, 0x5A}};
    const Outcome outcome = Session("KB2PATCH", short_save, {}, folder);
    EXPECT_EQ(outcome.exit_code, 1);
    ExpectTranscript(
        outcome.transcript,
        kKbIntro + "\r\n" +
            Line("ФАЙЛ KB2.DAT КОРОЧЕ 27703 БАЙТ - ЭТО НЕ СЕЙВ KING BOUNTI 2. НЕ ТРОГАЮ!"));
    ExpectFiles(folder, short_save, {});
  }
}

// DSGPATCH --------------------------------------------------------------------

// A text line as the 40-column screen shows it: the character that fills a
// row moves to the next at once, so a line of 80 ends with an empty row.
std::string Wrapped40(const std::string& text) {
  std::string out;
  int column = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // Counts characters, not bytes. In UTF-8 the later bytes of a character have the form
    // 10xxxxxx, so a character ends where the next byte is not of that form or the text stops. A
    // Cyrillic letter takes two bytes but one column.
    const bool ends_character =
        i + 1 == text.size() || (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80;
    // The break comes right after the 40th character, before it is known whether more text
    // follows. A line of 85 characters thus gives rows of 40, 40 and 5.
    if (ends_character && ++column == 40) {
      out += "\r\n";
      column = 0;
    }
  }
  return out + "\r\n";
}

const std::string kDsgStart =
    "\x1b[H\x1b[2J\x1b[0;92;40m\r\n" +
    Wrapped40("ВНИМАНИЕ!!! Использовать лишь в случае  крайней необходимости!") +
    Wrapped40("Взятие  рюбзака  вызывает  сбрасывание  игры.") + Wrapped40("Введи :");
const std::string kDsgPrompt =
    Wrapped40("Введи номер модифицируемой сохранённой  игры (число от 0 до 5 ; 9 - ВЫХОД) :");
const std::string kDsgMenu =
    Wrapped40("  1 - РЕСУРС      2 - СЛАБЫЙ РЕСУРС(для прохождения сундуков-чумаданов-рюбзаков)") +
    Wrapped40("  3 - 1+УЛУЧШЕННЫЙ БИОРЕСУРС(когда прога хамит)") + Wrapped40("  4 - 1+БИОРЕСУРС2");
const std::string kDsgWrong = Wrapped40("       ЧИСЛО ВВЕДЕНО НЕПРАВИЛЬНО");
const std::string kDsgEnd = "\x1b[0m\x1b[H\x1b[2J\x1b[0m";  // 80 columns, start-up colours

std::vector<SaveFile> DoomSaves() {
  std::vector<SaveFile> saves;
  for (char digit = '0'; digit <= '5'; ++digit) {
    // The fill is the character code of the digit, 48 for doomsav0.dsg up to 53 for doomsav5.dsg,
    // so a patch in the wrong slot is noticed.
    saves.push_back(
        {std::string("doomsav") + digit + ".dsg", 240, static_cast<std::uint8_t>(digit)});
  }
  return saves;
}

Bytes Of(std::span<const std::uint8_t> block) {
  return Bytes(block.begin(), block.end());
}

std::vector<Written> Resource(const std::string& name) {
  // The block comes from the patchers' own header, so these tests check where and when it is
  // written, not what it contains.
  return {{name, 83, Of(patchers::kResourceBlock)}};
}

struct DsgCase {
  const char* name;
  std::vector<Step> steps;
  int exit_code;
  std::vector<Written> written;
};

TEST(Dsgpatch, Choices) {
  const auto save = [](int n) { return std::string("doomsav") + char('0' + n) + ".dsg"; };
  // Choice 3: the resource, then the byte 200 at 40 and the bio block over 83 to 93.
  const auto improved_bio = [&](int n) {
    // The order matters: the bio block replaces the first bytes of the resource block and the rest
    // of that block must remain. Swapped, the resource would hide it.
    std::vector<Written> written = Resource(save(n));
    written.push_back({save(n), 40, {200}});
    written.push_back({save(n), 83, Of(patchers::kImprovedBioBlock)});
    return written;
  };
  std::vector<Written> bio2 = Resource(save(1));
  bio2.push_back({save(1), 83, Of(patchers::kBio2Block)});
  // Built separately from bio2 because each entry carries the name of its file.
  std::vector<Written> bio2_on_2 = Resource(save(2));
  bio2_on_2.push_back({save(2), 83, Of(patchers::kBio2Block)});
  const std::string start = kDsgStart + kDsgPrompt;
  // The second step waits for the menu alone, since the terminal's echo of the first number comes
  // before it. With "2 4" both numbers are already in the line, so there is no second step.
  // Numbers may carry a $ or a plus sign, and they wrap at 16 bits: 65536 leaves 0 and patches
  // doomsav0.dsg. A word ends the program with run-time error 106.
  const DsgCase cases[] = {
      {"1: the resource", {{start, "3\r"}, {kDsgMenu, "1\r"}}, 0, Resource(save(3))},
      {"2: the weak resource",
       {{start, "0\r"}, {kDsgMenu, "2\r"}},
       0,
       {{save(0), 83, Of(patchers::kWeakResourceBlock)}}},
      {"3: and the improved bio-resource", {{start, "5\r"}, {kDsgMenu, "3\r"}}, 0, improved_bio(5)},
      {"4: and bio-resource 2", {{start, "1\r"}, {kDsgMenu, "4\r"}}, 0, bio2},
      {"9 in the menu", {{start, "2\r"}, {kDsgMenu, "9\r"}}, 0, {}},
      {"9 at the first question", {{start, "9\r"}}, 0, {}},
      {"two numbers on one line", {{start, "2 4\r"}}, 0, bio2_on_2},
      {"$3 and +3", {{start, "$3\r"}, {kDsgMenu, "+3\r"}}, 0, improved_bio(3)},
      {"65536 is 0", {{start, "65536\r"}, {kDsgMenu, "1\r"}}, 0, Resource(save(0))},
      {"a word that is no number", {{start, "three\r"}}, 106, {}},
  };
  for (const DsgCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const Outcome outcome = Session("DSGPATCH", DoomSaves(), c.steps, folder);
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    if (c.exit_code == 106) {
      EXPECT_TRUE(EndsWithReport(outcome.transcript, 106));
    } else {
      // Only the end is compared here, which proves that screen and colours are restored on every
      // normal way out, including both uses of 9.
      EXPECT_TRUE(outcome.transcript.ends_with(kDsgEnd))
          << kit::Escaped(outcome.transcript.substr(outcome.transcript.size() - 80));
    }
    ExpectFiles(folder, DoomSaves(), c.written);
  }
}

// The screen's wrap is the screen's: a file gets the program's own lines,
// the 80-character menu line whole, with no empty row after it.
TEST(Dsgpatch, AFileGetsTheProgramsOwnLines) {
  TempFolder folder;
  for (const SaveFile& save : DoomSaves()) WriteFile(folder.path() / save.name, Bytes(240, 1));
  // Slot 3 is chosen, then 9 leaves at the menu, so the menu is printed without patching anything.
  // A failed run stops the test here, since the log read next would be of no use.
  ASSERT_EQ(kit::Shell(folder.path(), "printf '3\\n9\\n' | DSGPATCH > log").status, 0);
  const Bytes log = ReadFile(folder.path() / "log");
  const std::string text(log.begin(), log.end());
  const std::string menu =
      "\n  1 - РЕСУРС      2 - СЛАБЫЙ РЕСУРС(для прохождения сундуков-чумаданов-рюбзаков)\n"
      "  3 - 1+УЛУЧШЕННЫЙ БИОРЕСУРС(когда прога хамит)\n";
  EXPECT_NE(text.find(menu), std::string::npos) << kit::Escaped(text);
  // An empty line before choice 3 would mean that the 40-column wrap had leaked into the
  // redirected output.
  EXPECT_EQ(text.find("\n\n  3 -"), std::string::npos);
}

TEST(Dsgpatch, WrongNumbersAtBothQuestionsWholeTranscript) {
  TempFolder folder;
  // Here the echo of each typed number is part of the awaited text. A wrong slot number brings the
  // message and the question again; a wrong menu number clears the screen and shows the message
  // without repeating the menu, yet the next number is still taken as the choice, for slot 4.
  const Outcome outcome = Session("DSGPATCH", DoomSaves(),
                                  {{kDsgStart + kDsgPrompt, "7\r"},
                                   {"7\r\n" + kDsgWrong + kDsgPrompt, "4\r"},
                                   {"4\r\n" + kDsgMenu, "7\r"},
                                   {"7\r\n\x1b[H\x1b[2J" + kDsgWrong, "2\r"}},
                                  folder);
  EXPECT_EQ(outcome.exit_code, 0);
  ExpectTranscript(outcome.transcript, kDsgStart + kDsgPrompt + "7\r\n" + kDsgWrong + kDsgPrompt +
                                           "4\r\n" + kDsgMenu + "7\r\n\x1b[H\x1b[2J" + kDsgWrong +
                                           "2\r\n" + kDsgEnd);
  ExpectFiles(folder, DoomSaves(), {{"doomsav4.dsg", 83, Of(patchers::kWeakResourceBlock)}});
}

TEST(Dsgpatch, MissingFileIsRuntimeError2AndShortFilesAreExtended) {
  TempFolder folder;
  // From offset 83 only 17 of the 100 bytes are left for the resource block.
  std::vector<SaveFile> saves = {{"doomsav1.dsg", 100, 0x31}};
  const Outcome missing =
      Session("DSGPATCH", saves, {{kDsgStart + kDsgPrompt, "2\r"}, {kDsgMenu, "1\r"}}, folder);
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_TRUE(EndsWithReport(missing.transcript, 2));
  // Uses the same folder; Session writes doomsav1.dsg anew, so this run starts from plain fill
  // bytes.
  const Outcome extended =
      Session("DSGPATCH", saves, {{kDsgStart + kDsgPrompt, "1\r"}, {kDsgMenu, "1\r"}}, folder);
  EXPECT_EQ(extended.exit_code, 0);
  // ExpectFiles lengthens its expected copy in the same way, so the new size is checked along with
  // the bytes.
  ExpectFiles(folder, saves, Resource("doomsav1.dsg"));
}

// DSGQUICK --------------------------------------------------------------------

const std::string kQuickStart =
    "\r\n" + Line("ВНИМАНИЕ!!! Использовать лишь в случае крайней необходимости!") +
    Line("Взятие рюкзака может вызвать нежелательный эффект(непроверено).");
// Built with Line and not Wrapped40, because this program leaves the screen at its usual width.
const std::string kQuickPrompt =
    Line("Введи номер модифицируемой сохранённой игры (число от 0 до 5 ; 9 - ВЫХОД) :");
const std::string kQuickWrong = Line("       ЧИСЛО ВВЕДЕНО НЕПРАВИЛЬНО");

TEST(Dsgquick, ReadsTheTypedLineACharacterAtATime) {
  TempFolder folder;
  // 7 and Enter: three wrong answers (the 7, CR and LF), then a blank before 3.
  const Outcome outcome = Session("DSGQUICK", DoomSaves(),
                                  {{kQuickStart + kQuickPrompt, "7\r"},
                                   {"7\r\n" + kQuickWrong + kQuickPrompt + kQuickWrong +
                                        kQuickPrompt + kQuickWrong + kQuickPrompt,
                                    " 3xyz\r"}},
                                  folder);
  EXPECT_EQ(outcome.exit_code, 0);
  // The blank before the 3 is a fourth wrong answer, hence one more message and question after the
  // echoed line. The 3 is then accepted and the program ends without reading xyz.
  ExpectTranscript(outcome.transcript, kQuickStart + kQuickPrompt + "7\r\n" + kQuickWrong +
                                           kQuickPrompt + kQuickWrong + kQuickPrompt + kQuickWrong +
                                           kQuickPrompt + " 3xyz\r\n" + kQuickWrong + kQuickPrompt);
  // This program writes its own block at 81, two bytes before the offset DSGPATCH uses.
  ExpectFiles(folder, DoomSaves(), {{"doomsav3.dsg", 81, Of(patchers::kQuickBlock)}});
}

TEST(Dsgquick, NineACursorKeyAndTheEndOfInputChangeNothing) {
  TempFolder folder;
  const Outcome nine =
      Session("DSGQUICK", DoomSaves(), {{kQuickStart + kQuickPrompt, "9\r"}}, folder);
  EXPECT_EQ(nine.exit_code, 0);
  // A cursor key typed before the 9 is no answer, not one for each byte of
  // its escape sequence.
  const Outcome cursor =
      Session("DSGQUICK", DoomSaves(), {{kQuickStart + kQuickPrompt, "\x1b[A9\r"}}, folder);
  EXPECT_EQ(cursor.exit_code, 0);
  // If each byte of the sequence counted as an answer, the message would appear before the 9 was
  // reached.
  EXPECT_EQ(cursor.transcript.find(kQuickWrong), std::string::npos) << cursor.transcript;
  // Standard input that ends: the wrong answers it holds, then the end.
  kit::Options options;
  options.folder = folder.path();
  // Session runs its programs in a terminal, where input stays open, so the process is started
  // directly with piped input that ends after the 8 and its newline.
  options.pseudo_terminal = false;
  options.standard_input = "8\n";
  kit::Process piped("DSGQUICK", options);
  // Neither character is a valid answer, so the program reaches the end of input and reports it
  // with a code of its own instead of asking for ever.
  EXPECT_EQ(piped.Wait(10s), patchers::kNoAnswerExitCode);
  ExpectFiles(folder, DoomSaves(), {});
}

}  // namespace
