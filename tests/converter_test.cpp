// The converters on the scripted host: usage texts and the tones' timing.
#include <gtest/gtest.h>

#include "convert/fixed_converter.h"
#include "convert/pereliva.h"
#include "formats/cp866.h"
#include "tests/kit/fixtures.h"
#include "tests/kit/test_support.h"

namespace {

using kit::TempFolder;

using Tones = std::vector<std::pair<std::int64_t, double>>;

// Turns the recorded changes into plain pairs of time in microseconds and frequency, so that a
// whole sequence can be compared with a literal list in one step. A frequency of 0 means the sound
// stops.
Tones TonesOf(const host::ScriptedHost& host) {
  Tones tones;
  for (const auto& change : host.tones()) tones.emplace_back(change.micros, change.hz);
  return tones;
}

// Repeats the integer division of the timer clock: for 400 the divisor is 2982 and the result
// about 400.13. The lists are compared with exact equality, so a plain 400.0 would not match.
double Hz(int hz) {
  return 1193181.0 / (1193181 / hz);
}

// Puts the program name in front of the arguments, as in argv. An empty list therefore still has
// one element and stands for a start without a file name.
int RunNamed(host::ScriptedHost& host, const char* name, const std::function<void()>& program,
             std::vector<std::string> args) {
  args.insert(args.begin(), name);
  return dos::RunProgram(host, name, args, program);
}

TEST(FixedConverter, UsageTextsAndTone) {
  const std::pair<const char*, const convert::FixedParameters*> programs[] = {
      {"RASTRON1", &convert::kRastron1}, {"RASTRON3", &convert::kRastron3}};
  // Written in UTF-8 and in the same order as the programs above, since the loop uses one index
  // for both. The console holds code page 866, so its text is converted before the comparison.
  const char* expected[] = {
      "\r\n"
      " ДАННАЯ УТИЛИТА КОНВЕРТИРУЕТ ФАЙЛ ФОРМАТА .BMP В ФОРМАТ .BMX .\r\n"
      " КАТИНКА BMP ДОЛЖЕНА ИМЕТЬ ФОРМАТ: 256X400 ПИКСЕЛЕЙ,16 ЦВЕТОВ,ДЛИНУ 51318 БАЙТ.\r\n"
      " ДЛЯ ЗАПУСКА НАБЕРИТЕ КОМАНДНУЮ СТРОКУ :  RASTRON1  ИМЯ КОНВЕРТИРУЕМОГО ФАЙЛА .\r\n"
      " НАПРИМЕР:   RASTRON1 SLON.BMP\r\n"
      "\r\n",
      "\r\n"
      " ДАННАЯ УТИЛИТА КОНВЕРТИРУЕТ ФАЙЛ ФОРМАТА .BMP В ФОРМАТ .BMF .\r\n"
      " КАТИНКА BMP ДОЛЖЕНА ИМЕТЬ ФОРМАТ: 384Х120 ПИКСЕЛЕЙ,16 ЦВЕТОВ,ДЛИНУ 23158 БАЙТ.\r\n"
      " ДЛЯ ЗАПУСКА НАБЕРИТЕ КОМАНДНУЮ СТРОКУ :  RASTRON3  ИМЯ КОНВЕРТИРУЕМОГО ФАЙЛА .\r\n"
      " НАПРИМЕР:   RASTRON3 FIGA2.BMP\r\n"
      "\r\n",
  };
  for (int i = 0; i < 2; ++i) {
    // A fresh host for each program starts the clock at 0 and keeps the two usage texts apart.
    host::ScriptedHost host;
    const auto* parameters = programs[i].second;
    EXPECT_EQ(RunNamed(host, programs[i].first, [&] { convert::FixedConverter(*parameters); }, {}),
              0);
    EXPECT_EQ(formats::cp866::ToUtf8(host.console()), expected[i]);
    // The tone starts at time 0 and stops five seconds later on the host's clock.
    EXPECT_EQ(TonesOf(host), (Tones{{0, Hz(400)}, {5'000'000, 0}}));
  }
}

TEST(FixedConverter, LengthMessageToneAndClosingTone) {
  TempFolder folder;
  // One colour makes the packed size easy to work out: each row takes a 2-byte header and 16 run
  // bytes, so 400 rows come to 7200.
  const auto one_colour = [](int, int) { return 3; };
  kit::WriteFile("GOOD.BMP", kit::BmpFile(256, 400, 0, one_colour));
  // One row fewer makes the file 128 bytes shorter than the 51318 that kRastron1 demands, although
  // it is otherwise a proper picture.
  kit::WriteFile("BAD.BMP", kit::BmpFile(256, 399, 0, one_colour));
  host::ScriptedHost good, bad;
  const auto rastron1 = [] { convert::FixedConverter(convert::kRastron1); };
  EXPECT_EQ(RunNamed(good, "RASTRON1", rastron1, {"GOOD.BMP"}), 0);
  EXPECT_EQ(RunNamed(bad, "RASTRON1", rastron1, {"BAD.BMP"}), 1);  // refused: a failure
  // Success and refusal differ in both pitch and length: 150 Hz for one second against 100 Hz for
  // three. Both start at 0, so the work before them takes no time on the scripted clock.
  EXPECT_EQ(TonesOf(good), (Tones{{0, Hz(150)}, {1'000'000, 0}}));
  EXPECT_EQ(TonesOf(bad), (Tones{{0, Hz(100)}, {3'000'000, 0}}));
  // 400 rows of 16 runs of 16 brown pixels (index 3 is Brown, 6).
  EXPECT_EQ(kit::ReadFile("GOOD.BMX").size(), 7200u);
}

TEST(Pereliva, UsageTextAndTone) {
  host::ScriptedHost host;
  // Starting without a file name counts as asking for help, so the exit code is 0.
  EXPECT_EQ(RunNamed(host, "PERELIVA", convert::Pereliva, {}), 0);
  EXPECT_EQ(formats::cp866::ToUtf8(host.console()),
            "\r\n"
            "   УТИЛИТА \"ПЕРЕЛИВА\" ВЕРСИИ 3.00 ДЛЯ КОНВЕРТАЦИИ ВИНДЮКОВЫХ БЭЭМПЕШЭК.\r\n"
            " ДАННАЯ УТИЛИТА КОНВЕРТИРУЕТ ФАЙЛ ФОРМАТА .BMP В ФОРМАТ .BMN .\r\n"
            " КАТИНКА BMP ДОЛЖЕНА ИМЕТЬ ФОРМАТ:16 ЦВЕТОВ, НАЧАЛО ПОЛЕЗНОЙ ИНФОРМАЦИИ С\r\n"
            " УКАЗАННОГО БАЙТА. ДЛЯ ЗАПУСКА НАБЕРИТЕ КОМАНДНУЮ СТРОКУ :  PERELIVA  ИМЯ\r\n"
            " КОНВЕРТИРУЕМОГО ФАЙЛА .     НАПРИМЕР:   PERELIVA FIGA2.BMP\r\n"
            " ДАЛЕЕ, ОТВЕЧАЙТЕ НА ЗАДАВАЕМЫЕ ВОПРОСЫ - ПРОГРАММУ НЕ ОБМАНЫВАТЬ :)\r\n"
            "\r\n");
  EXPECT_EQ(TonesOf(host), (Tones{{0, Hz(400)}, {5'000'000, 0}}));
}

TEST(Pereliva, MissingInputFailsRightAfterTheFirstQuestion) {
  TempFolder folder;
  host::ScriptedHost host;
  // Only one key is supplied. If the program went on to ask for the width, it would run out of
  // input and end with the break code instead of kFileNotFound.
  host.Type("1", 1000);
  EXPECT_EQ(RunNamed(host, "PERELIVA", convert::Pereliva, {"NONE.BMP"}), dos::kFileNotFound);
  const std::string console = formats::cp866::ToUtf8(host.console());
  // The searched text joins the end of the first question to the start of the report, so anything
  // printed between them would fail the test.
  EXPECT_NE(console.find("3 - НЕТ\r\nRuntime error 002 at "), std::string::npos) << console;
}

}  // namespace
