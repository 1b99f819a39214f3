// The converters as a person runs them in a UTF-8 terminal: typed answers at
// their prompts, real files in a temporary folder, whole outputs compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/kit/e2e_support.h"
#include "tests/kit/fixtures.h"
#include "tests/kit/test_support.h"

namespace {

using namespace std::chrono_literals;
using kit::Bytes;
using kit::ReadFile;
using kit::TempFolder;
using kit::WriteFile;

// Lets the tests pass the folder object itself and name their files without a path.
kit::Options InFolder(const TempFolder& folder, std::vector<std::string> args) {
  return kit::InFolder(folder.path(), std::move(args));
}

// Waits for the prompt, then types as a person would, a moment later.
void Answer(kit::Process& process, const std::string& prompt, const std::string& keys) {
  // A failed ASSERT returns only from this helper, not from the test that called it, so the test
  // goes on to its next step. The message carries the output so far to show where the dialogue
  // stopped.
  ASSERT_TRUE(process.Answer(prompt, keys)) << "no prompt \"" << prompt << "\" in:\n"
                                            << process.output();
}

const std::string kDone = "      В НАТУРЕ, ГОТОВО.\r\n";

using kit::Lopsided;

TEST(FixedConverters, ConvertFilesOfTheirExactLength) {
  TempFolder folder;
  // 256 x 400 lopsided picture for RASTRON1, 384 x 120 of one colour for RASTRON3.
  WriteFile(folder.path() / "SLON.BMP", kit::BmpFile(256, 400, 0, Lopsided));
  WriteFile(folder.path() / "figa2.bmp", kit::BmpFile(384, 120, 0, [](int, int) { return 12; }));
  // Checks the fixtures before the programs see them. Two pixels share a byte and 118 bytes come
  // before the pixels: 256 * 400 / 2 + 118 = 51318 and 384 * 120 / 2 + 118 = 23158.
  ASSERT_EQ(std::filesystem::file_size(folder.path() / "SLON.BMP"), 51318u);
  ASSERT_EQ(std::filesystem::file_size(folder.path() / "figa2.bmp"), 23158u);

  // Both programs are started before either is waited for, so they run side by side. They share
  // the folder but no file.
  kit::Process rastron1("RASTRON1", InFolder(folder, {"SLON.BMP"}));
  kit::Process rastron3("RASTRON3", InFolder(folder, {"figa2.bmp"}));
  ASSERT_EQ(rastron1.Wait(20s), 0);
  ASSERT_EQ(rastron3.Wait(20s), 0);
  EXPECT_EQ(rastron1.output(), kDone);
  EXPECT_EQ(rastron3.output(), kDone);
  EXPECT_EQ(ReadFile(folder.path() / "SLON.BMX"), kit::ExpectedRle(256, 400, Lopsided));
  // Index 12 is LightBlue (9): each row is 24 runs of 16 pixels, F9, under the header 00 18.
  Bytes one_colour;
  for (int row = 0; row < 120; ++row) {
    one_colour.insert(one_colour.end(), {0x00, 0x18});
    one_colour.insert(one_colour.end(), 24, 0xF9);
  }
  EXPECT_EQ(ReadFile(folder.path() / "figa2.BMF"), one_colour);
}

TEST(FixedConverters, FilesOfOtherLengthsOnlyGetTheLengthMessage) {
  TempFolder folder;
  // One byte too many and one byte too few test the length check from both sides, so a mere
  // minimum or maximum would not pass.
  Bytes longer = kit::BmpFile(256, 400, 0, Lopsided);
  longer.push_back(0);
  Bytes shorter = kit::BmpFile(384, 120, 0, Lopsided);
  shorter.pop_back();
  WriteFile(folder.path() / "A.BMP", longer);
  WriteFile(folder.path() / "B.BMP", shorter);
  kit::Process rastron1("RASTRON1", InFolder(folder, {"A.BMP"}));
  kit::Process rastron3("RASTRON3", InFolder(folder, {"B.BMP"}));
  ASSERT_EQ(rastron1.Wait(20s), 1);  // refused: a script sees the failure
  ASSERT_EQ(rastron3.Wait(20s), 1);
  EXPECT_EQ(rastron1.output(), "\r\nДЛИНА КОНВЕРТИРУЕМОГО ФАЙЛА НЕ 51318 БАЙТ.\r\n");
  EXPECT_EQ(rastron3.output(), "\r\nДЛИНА КОНВЕРТИРУЕМОГО ФАЙЛА НЕ 23158 БАЙТ.\r\n");
  // The refusal has to come before the output file is created, or an empty file would be left
  // behind.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "A.BMX"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "B.BMF"));
}

TEST(FixedConverters, AFullDiskIsRuntimeError101) {
  TempFolder folder;
  WriteFile(folder.path() / "SLON.BMP", kit::BmpFile(256, 400, 0, Lopsided));
  // On Linux /dev/full can be opened, but each write to it fails for lack of space. The link must
  // carry the name the converter derives from SLON.BMP, so that the failure comes from writing and
  // not from opening.
  std::filesystem::create_symlink("/dev/full", folder.path() / "SLON.BMX");
  kit::Process rastron1("RASTRON1", InFolder(folder, {"SLON.BMP"}));
  ASSERT_EQ(rastron1.Wait(20s), 101);
  EXPECT_TRUE(kit::IsRuntimeErrorReport(rastron1.output(), 101)) << rastron1.output();
}

// Odd width 5 (3 bytes a row), one hole, 3 rows; palette index 15 (White)
// appears in the middle row only.
int Small(int x, int row) {
  // Indices run from 1 to 4 except for the single 15. Row 0 is 1 2 3 4 1, row 1 is 3 4 1 15 3, and
  // row 2 equals row 0, so a cut-off at 15 shortens the middle row alone to three pixels.
  return row == 1 && x == 3 ? 15 : (x + 2 * row) % 4 + 1;
}

// The question texts serve twice: as the prompts to wait for and as pieces of the whole expected
// output. They must therefore match the program to the last space and line end.
const std::string kFirstQuestion =
    "\r\n НАЧИНАТЬ КОМПИЛЯЦИЮ НАЧИНАЯ С 119 БАЙТА (ОБЫЧНО ЭТО ТАК, СОГЛАШАЙТЕСЬ...)\r\n"
    "       1 - ДА         3 - НЕТ\r\n";
const std::string kWidthQuestion = "\r\n ВВЕДИ РАЗМЕР ИСХОДНОЙ КАРТИНКИ ПО ГОРИЗОНТАЛИ\r\n\r\n";
const std::string kHeightQuestion = "\r\n ВВЕДИ РАЗМЕР ИСХОДНОЙ КАРТИНКИ ПО ВЕРТИКАЛИ\r\n\r\n";
const std::string kHolesQuestion =
    "\r\n ВВЕДИ КОЛИЧЕСТВО ДЫР МЕЖДУ СТРОКАМИ ИСХОДНОЙ КАРТИНКИ \r\n"
    " (1 БАЙТ С МУСОРОМ МЕЖДУ СТРОК ФАЙЛА .BMP = 1 ДЫРА)\r\n\r\n";
const std::string kCutOffQuestion =
    "\r\n НАЖМИ 1 ,ЕСЛИ ОТСЕКАЮЩИЙ ЦВЕТ НЕ ИСПОЛЬЗУЕТСЯ, И 3 , ЕСЛИ ИСПОЛЬЗУЕТСЯ.\r\n\r\n";
// The line character takes several bytes in UTF-8, so std::string(43, c) cannot build the rule and
// a loop appends it instead. The margin is a no-break space followed by two ordinary ones.
const std::string kRule = "\u00a0  " + [] {
  std::string line;
  for (int i = 0; i < 43; ++i) line += "─";
  return line;
}() + "\r\n";
// This is built from kRule during start-up, so it must stay below it: objects in one source file
// are initialized in the order of their definitions.
const std::string kColourTable = "     ЦВЕТА\r\n" + kRule +
                                 "     Black              0   ЧЁРНЫЙ\r\n"
                                 "     Blue               1   СИНИЙ\r\n"
                                 "     Green              2   ЗЕЛЁНЫЙ\r\n"
                                 "     Cyan               3   ЦИАНОВЫЙ\r\n"
                                 "     Red                4   КРАСНЫЙ\r\n"
                                 "     Magenta            5   ФИОЛЕТОВЫЙ\r\n"
                                 "     Brown              6   КОРИЧНЕВЫЙ\r\n"
                                 "     LightGray          7   СВЕТЛЫЙ СЕРЫЙ\r\n"
                                 "     DarkGray           8   ТЁМНЫЙ  СЕРЫЙ\r\n"
                                 "     LightBlue          9   СВЕТЛЫЙ СИНИЙ\r\n"
                                 "     LightGreen        10   СВЕТЛЫЙ ЗЕЛЁНЫЙ\r\n"
                                 "     LightCyan         11   СВЕТЛЫЙ ЦИАНОВЫЙ\r\n"
                                 "     LightRed          12   СВЕТЛЫЙ КРАСНЫЙ\r\n"
                                 "     LightMagenta      13   СВЕТЛЫЙ ФИОЛЕТОВЫЙ\r\n"
                                 "     Yellow            14   ЖЁЛТЫЙ\r\n" +
                                 kRule;
const std::string kColourQuestion =
    "\r\n ВВЕДИ НОМЕР ОТСЕКАЮЩЕГО ЦВЕТА - ЧИСЛО ОТ 0 ДО 15 (В ПАСКАЛЕВСКОМ ФОРМАТЕ).\r\n";

TEST(Pereliva, WholeDialogueWithTheCutOffColour) {
  TempFolder folder;
  WriteFile(folder.path() / "PIC.BMP", kit::BmpFile(5, 3, 1, Small));
  kit::Process pereliva("PERELIVA", InFolder(folder, {"PIC.BMP"}));
  // The keys before the 1 are a letter, a wrong digit and the terminal's Up arrow sequence. None
  // may be echoed or taken as an answer.
  Answer(pereliva, kFirstQuestion, "x2\x1b[A1");  // only "1" and "3" count
  Answer(pereliva, kWidthQuestion, "5\r");
  Answer(pereliva, kHeightQuestion, "3\r");
  // Five pixels fill three bytes, and BMP rows are padded to a multiple of four, which leaves one
  // hole per row.
  Answer(pereliva, kHolesQuestion, "1\r");
  // The 7 and Enter are passed over, and the 3 then chooses the cut-off colour, which brings up
  // the colour table.
  Answer(pereliva, kCutOffQuestion, "7\r3");
  // Alt with a Russian letter and with "-" in the number: keys of their
  // own, not Esc (which would erase the line) and the character.
  Answer(pereliva, kColourQuestion, "1\x1bй\x1b-5\r");
  ASSERT_EQ(pereliva.Wait(20s), 0);
  // Comparing everything shows what is echoed: the typed numbers appear, while the answers to the
  // 1-or-3 questions and the ignored keys leave no trace. The last number reads 15, so neither Alt
  // key erased or changed it.
  EXPECT_EQ(pereliva.output(), kFirstQuestion + kWidthQuestion + "5\r\n" + kHeightQuestion +
                                   "3\r\n" + kHolesQuestion + "1\r\n" + kCutOffQuestion +
                                   kColourTable + kColourQuestion + "15\r\n" + kDone);
  EXPECT_EQ(ReadFile(folder.path() / "PIC.BMN"), kit::ExpectedRle(5, 3, Small, 15));
}

TEST(Pereliva, TwoNumbersOnOneLineAndAZeroWidthAskedAgain) {
  TempFolder folder;
  // Reading starts at the first byte typed (119 is where the pixels begin).
  WriteFile(folder.path() / "pic.bmp", kit::BmpFile(5, 3, 1, Small));
  kit::Process pereliva("PERELIVA", InFolder(folder, {"pic.bmp"}));
  Answer(pereliva, kFirstQuestion, "3");
  // Bytes are counted from 1, so 0 is refused and asked for again. With 118 bytes ahead of the
  // pixels, the first pixel byte is number 119.
  Answer(pereliva, "ВВЕДИ НОМЕР ПЕРВОГО КОМПИЛИРУЕМОГО БАЙТА (ЧИСЛО >=1 )\r\n", "0\r");
  Answer(pereliva, "ЧИСЛО ДОЛЖНО БЫТЬ >=1 - ВВЕДИ ЕЩЁ РАЗ\r\n", "119\r");
  Answer(pereliva, kWidthQuestion, "0\r");
  // The 3 stays in the line after the width is read and answers the height question, so no
  // separate answer is typed for that one.
  Answer(pereliva, " РАЗМЕР НЕ МОЖЕТ БЫТЬ НУЛЕВЫМ - ВВЕДИ ЕЩЁ РАЗ\r\n", "5 3\r");
  Answer(pereliva, kHolesQuestion, "1\r");
  // With 1 no colour cuts a row off, so the 15 in the middle row is packed like the rest.
  Answer(pereliva, kCutOffQuestion, "1");
  ASSERT_EQ(pereliva.Wait(20s), 0);
  // The height and holes questions stand directly next to each other because the leftover 3 was
  // already echoed with its line. The refused 0 must not repeat the width question, only the
  // complaint.
  EXPECT_NE(pereliva.output().find(kWidthQuestion + "0\r\n" +
                                   " РАЗМЕР НЕ МОЖЕТ БЫТЬ НУЛЕВЫМ - ВВЕДИ ЕЩЁ РАЗ\r\n" + "5 3\r\n" +
                                   kHeightQuestion + kHolesQuestion),
            std::string::npos)
      << pereliva.output();
  EXPECT_EQ(ReadFile(folder.path() / "pic.BMN"), kit::ExpectedRle(5, 3, Small));
}

TEST(Pereliva, ABadNumberIsRuntimeError106BeforeAnyOutput) {
  TempFolder folder;
  WriteFile(folder.path() / "PIC.BMP", kit::BmpFile(5, 3, 1, Small));
  kit::Process pereliva("PERELIVA", InFolder(folder, {"PIC.BMP"}));
  Answer(pereliva, kFirstQuestion, "1");
  Answer(pereliva, kWidthQuestion, "5\r");
  // A word that is no number ends this program at once, unlike a zero width, which is asked for
  // again.
  Answer(pereliva, kHeightQuestion, "three\r");
  ASSERT_EQ(pereliva.Wait(20s), 106);
  const std::string& output = pereliva.output();
  // Skips the seven characters of the echoed word and its line end, so that the report is checked
  // alone, without the dialogue before it.
  const std::string report = output.substr(output.rfind("three\r\n") + 7);
  EXPECT_TRUE(kit::IsRuntimeErrorReport(report, 106)) << output;
  // The error strikes while the questions are still being asked, when no output file may exist
  // yet.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "PIC.BMN"));
}

TEST(Pereliva, AShortReadKeepsTheRowsWritten) {
  TempFolder folder;
  WriteFile(folder.path() / "PIC.BMP", kit::BmpFile(5, 3, 1, Small));
  kit::Process pereliva("PERELIVA", InFolder(folder, {"PIC.BMP"}));
  Answer(pereliva, kFirstQuestion, "1");
  // One line answers width, height and holes together, so the next prompt to wait for is the
  // cut-off question.
  Answer(pereliva, kWidthQuestion, "5 10 1\r");  // ten rows asked of a three-row file
  Answer(pereliva, kCutOffQuestion, "1");
  ASSERT_EQ(pereliva.Wait(20s), 100);
  // The fourth row cannot be read, and the program ends with error 100. The three rows packed
  // before it must already be in the file, complete and with nothing after them.
  EXPECT_EQ(ReadFile(folder.path() / "PIC.BMN"), kit::ExpectedRle(5, 3, Small));
}

TEST(Pereliva, RefusesAnOutputThatIsItsInput) {
  TempFolder folder;
  // Kept in memory so that the input can be compared byte for byte after the refusal.
  const Bytes picture = kit::BmpFile(5, 3, 1, Small);
  WriteFile(folder.path() / "pic.bmn", picture);
  // The output name becomes pic.BMN, which differs from the input only in the case of its
  // extension. That is enough to refuse, and it happens before the width is asked for.
  kit::Process pereliva("PERELIVA", InFolder(folder, {"pic.bmn"}));
  Answer(pereliva, kFirstQuestion, "1");
  ASSERT_EQ(pereliva.Wait(20s), 1);
  EXPECT_EQ(pereliva.output(),
            kFirstQuestion + "\r\n ФАЙЛ pic.BMN - ЭТО ЖЕ САМ ИСХОДНЫЙ ФАЙЛ! ПЕРЕИМЕНУЙ ЕГО.\r\n");
  EXPECT_EQ(ReadFile(folder.path() / "pic.bmn"), picture);
}

}  // namespace
