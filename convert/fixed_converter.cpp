// FixedConverter: a BMP file of one fixed size to a row-RLE picture, without questions.
#include "convert/fixed_converter.h"

#include <vector>

#include "convert/encoder.h"
#include "dos/dos.h"
#include "dos/helpers.h"

namespace convert {
namespace {

using namespace dos;

void ToneFor(int hz, unsigned milliseconds) {
  ToneOn(hz);
  WaitMs(milliseconds);
  ToneOff();
}

}  // namespace

void FixedConverter(const FixedParameters& parameters) {
  DrainKeyboard(50);
  if (ArgWord(1).empty()) {
    WriteLine("");
    WriteLine(parameters.usage_line_2);
    WriteLine(parameters.usage_line_3);
    ConWrite(Text(" ДЛЯ ЗАПУСКА НАБЕРИТЕ КОМАНДНУЮ СТРОКУ :  ") + ProgramName() +
             Text("  ИМЯ КОНВЕРТИРУЕМОГО ФАЙЛА ."));
    IoCheck();
    ConNewLine();
    IoCheck();
    WriteLine(parameters.usage_line_5);
    WriteLine("");
    ToneFor(400, 5000);
    ExitProgram(0);
  }

  BinFile input;
  BinOpenForReading(input, ArgWord(1));
  IoCheck();
  const std::uint64_t size = BinSize(input);
  IoCheck();
  if (size != parameters.expected_length) {
    WriteLine("");
    WriteLine(parameters.length_message);
    BinClose(input);
    IoCheck();
    ToneFor(100, 3000);
    ExitProgram(kWrongLengthExitCode);
  }
  BinSeek(input, formats::bmp::kPixelOffset);
  IoCheck();
  std::vector<std::uint8_t> pixels(size - formats::bmp::kPixelOffset);
  BinRead(input, pixels);
  IoCheck();

  const std::string output_name = MakeOutputName(ArgWord(1), parameters.extension);
  // Creating the output would empty the input (already read here, but the
  // user's file would be lost all the same).
  if (SameFile(ArgWord(1), output_name)) RefuseOutputThatIsInput(output_name);
  BinFile output;
  BinCreate(output, output_name);
  IoCheck();
  PixelCounter counter = kFirstPixel;  // one counter over the whole picture
  for (std::uint32_t line = 0; line < parameters.row_count; ++line) {
    EncodeRow(pixels, counter, parameters.row_width, CutOff{}, output);
  }
  BinClose(output);
  IoCheck();

  WriteLine("      В НАТУРЕ, ГОТОВО.");
  ToneFor(150, 1000);
  DrainKeyboard(50);
  ExitProgram(0);
}

}  // namespace convert
