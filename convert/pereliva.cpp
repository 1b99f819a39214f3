// PERELIVA: a 16-colour BMP file of any size to a .BMN picture, after a short dialogue.
#include "convert/pereliva.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "convert/encoder.h"
#include "dos/dos.h"
#include "dos/helpers.h"

namespace convert {
namespace {

using namespace dos;

struct ConvertSettings {
  std::int32_t first_byte = formats::bmp::kPixelOffset;
  std::uint16_t width = 0;
  std::uint16_t row_bytes = 0;
  std::uint16_t height = 0;
  std::uint16_t holes = 0;
  CutOff cut_off;
};

// clang-format off
constexpr const char* kColourTable[] = {
    "     ЦВЕТА",
    nullptr,  // the rule
    "     Black              0   ЧЁРНЫЙ",
    "     Blue               1   СИНИЙ",
    "     Green              2   ЗЕЛЁНЫЙ",
    "     Cyan               3   ЦИАНОВЫЙ",
    "     Red                4   КРАСНЫЙ",
    "     Magenta            5   ФИОЛЕТОВЫЙ",
    "     Brown              6   КОРИЧНЕВЫЙ",
    "     LightGray          7   СВЕТЛЫЙ СЕРЫЙ",
    "     DarkGray           8   ТЁМНЫЙ  СЕРЫЙ",
    "     LightBlue          9   СВЕТЛЫЙ СИНИЙ",
    "     LightGreen        10   СВЕТЛЫЙ ЗЕЛЁНЫЙ",
    "     LightCyan         11   СВЕТЛЫЙ ЦИАНОВЫЙ",
    "     LightRed          12   СВЕТЛЫЙ КРАСНЫЙ",
    "     LightMagenta      13   СВЕТЛЫЙ ФИОЛЕТОВЫЙ",
    "     Yellow            14   ЖЁЛТЫЙ",
    nullptr,  // the rule
};
// clang-format on
static_assert(std::size(kColourTable) == 18);

void WriteUsage() {
  WriteLine("");
  WriteLine("   УТИЛИТА \"ПЕРЕЛИВА\" ВЕРСИИ 3.00 ДЛЯ КОНВЕРТАЦИИ ВИНДЮКОВЫХ БЭЭМПЕШЭК.");
  WriteLine(" ДАННАЯ УТИЛИТА КОНВЕРТИРУЕТ ФАЙЛ ФОРМАТА .BMP В ФОРМАТ .BMN .");
  WriteLine(" КАТИНКА BMP ДОЛЖЕНА ИМЕТЬ ФОРМАТ:16 ЦВЕТОВ, НАЧАЛО ПОЛЕЗНОЙ ИНФОРМАЦИИ С");
  WriteLine(" УКАЗАННОГО БАЙТА. ДЛЯ ЗАПУСКА НАБЕРИТЕ КОМАНДНУЮ СТРОКУ :  PERELIVA  ИМЯ");
  WriteLine(" КОНВЕРТИРУЕМОГО ФАЙЛА .     НАПРИМЕР:   PERELIVA FIGA2.BMP");
  WriteLine(" ДАЛЕЕ, ОТВЕЧАЙТЕ НА ЗАДАВАЕМЫЕ ВОПРОСЫ - ПРОГРАММУ НЕ ОБМАНЫВАТЬ :)");
  WriteLine("");
}

void WriteColourTable() {
  // The rule: a no-break space (255), two blanks, 43 horizontal lines (196).
  const std::string rule = "\xFF  " + std::string(43, '\xC4');
  for (const char* line : kColourTable) {
    if (line == nullptr) {
      ConWrite(rule);
      IoCheck();
      ConNewLine();
      IoCheck();
    } else {
      WriteLine(line);
    }
  }
}

// Reads keys until "1" or "3"; every other character is dropped.
char AskOneOrThree() {
  for (;;) {
    const std::uint8_t key = KeyGet();
    if (key == '1' || key == '3') return static_cast<char>(key);
  }
}

std::int32_t ReadNumber() {
  const std::int32_t number = ConReadNumber();
  IoCheck();
  return number;
}

// Sizes of 0 mean nothing: the question is asked again.
std::uint16_t ReadSize() {
  for (;;) {
    const auto size = static_cast<std::uint16_t>(ReadNumber());
    if (size != 0) return size;
    WriteLine(" РАЗМЕР НЕ МОЖЕТ БЫТЬ НУЛЕВЫМ - ВВЕДИ ЕЩЁ РАЗ");
  }
}

std::int32_t ReadFirstByteNumber() {
  for (;;) {
    const std::int32_t number = ReadNumber();
    if (number >= 1) return number;
    WriteLine("ЧИСЛО ДОЛЖНО БЫТЬ >=1 - ВВЕДИ ЕЩЁ РАЗ");
  }
}

// The picture's rows, one after another from the first byte, with the
// holes between them skipped, read from where the answers put them however
// far into the file that is. Rows that lie wholly inside the file are read many at a
// time, in reads long enough to go straight to our memory, and the next
// block is read ahead into a second one while this one is converted; a row
// that reaches past the end (or wraps) is read alone, so that a short file
// fails at that row, with the rows before it written, as ever.
class RowReader {
 public:
  RowReader(BinFile& input, const ConvertSettings& settings)
      : input_(input),
        position_(static_cast<std::uint64_t>(settings.first_byte)),
        row_bytes_(settings.row_bytes),
        stride_(std::size_t{settings.row_bytes} + settings.holes),
        block_rows_(std::max<std::size_t>(1, (kBinBufferBytes + stride_ - 1) / stride_)) {
    file_size_ = BinSize(input);
    IoCheck();
    // Never resized again: a read ahead may be on its way into either.
    for (auto& block : blocks_) block.resize(block_rows_ * stride_);
  }

  // The next row; `rows_left` counts it.
  std::span<const std::uint8_t> Next(std::uint32_t rows_left) {
    if (next_ == rows_in_block_) Fill(rows_left);
    return std::span(blocks_[current_]).subspan(next_++ * stride_, row_bytes_);
  }

 private:
  // How many of the next rows from `position` make one read: those wholly
  // inside the file, at most a block's worth.
  std::size_t RowsInside(std::uint64_t position, std::uint32_t rows_left) const {
    const std::uint64_t first_end = position + row_bytes_;
    if (first_end > file_size_) return 0;
    return std::min<std::uint64_t>(
        {rows_left, block_rows_, (file_size_ - first_end) / stride_ + 1});
  }

  std::span<std::uint8_t> Block(int which, std::size_t rows) {
    return std::span(blocks_[which]).first((rows - 1) * stride_ + row_bytes_);
  }

  void Fill(std::uint32_t rows_left) {
    const std::size_t rows = std::max<std::size_t>(RowsInside(position_, rows_left), 1);
    current_ ^= 1;
    BinSeek(input_, position_);
    IoCheck();
    BinRead(input_, Block(current_, rows));
    IoCheck();
    position_ += rows * stride_;
    rows_in_block_ = rows;
    next_ = 0;
    const std::uint32_t rows_after = rows_left - static_cast<std::uint32_t>(rows);
    const std::size_t next_rows = rows_after > 0 ? RowsInside(position_, rows_after) : 0;
    if (next_rows > 0) BinReadAhead(input_, position_, Block(current_ ^ 1, next_rows));
  }

  BinFile& input_;
  std::uint64_t position_;
  std::size_t row_bytes_, stride_, block_rows_;
  std::uint64_t file_size_ = 0;
  std::array<std::vector<std::uint8_t>, 2> blocks_;
  int current_ = 1;
  std::size_t rows_in_block_ = 0, next_ = 0;
};

}  // namespace

void Pereliva() {
  DrainKeyboard(50);
  if (ArgWord(1).empty()) {
    WriteUsage();
    ToneOn(400);
    WaitMs(5000);
    ToneOff();
    ExitProgram(0);
  }
  ConvertSettings settings;

  WriteLine("");
  WriteLine(" НАЧИНАТЬ КОМПИЛЯЦИЮ НАЧИНАЯ С 119 БАЙТА (ОБЫЧНО ЭТО ТАК, СОГЛАШАЙТЕСЬ...)");
  WriteLine("       1 - ДА         3 - НЕТ");
  DrainKeyboard(20);
  if (AskOneOrThree() == '1') {
    settings.first_byte = formats::bmp::kPixelOffset;
  } else {
    WriteLine("");
    WriteLine("ВВЕДИ НОМЕР ПЕРВОГО КОМПИЛИРУЕМОГО БАЙТА (ЧИСЛО >=1 )");
    settings.first_byte = ReadFirstByteNumber() - 1;
  }
  DrainKeyboard(20);

  BinFile input;
  BinOpenForReading(input, ArgWord(1));
  IoCheck();
  const std::string output_name = MakeOutputName(ArgWord(1), "BMN");
  if (SameFile(ArgWord(1), output_name)) RefuseOutputThatIsInput(output_name);

  WriteLine("");
  WriteLine(" ВВЕДИ РАЗМЕР ИСХОДНОЙ КАРТИНКИ ПО ГОРИЗОНТАЛИ");
  WriteLine("");
  settings.width = ReadSize();
  DrainKeyboard(20);
  settings.row_bytes = static_cast<std::uint16_t>(settings.width / 2 + settings.width % 2);

  WriteLine("");
  WriteLine(" ВВЕДИ РАЗМЕР ИСХОДНОЙ КАРТИНКИ ПО ВЕРТИКАЛИ");
  WriteLine("");
  settings.height = ReadSize();
  DrainKeyboard(20);

  WriteLine("");
  WriteLine(" ВВЕДИ КОЛИЧЕСТВО ДЫР МЕЖДУ СТРОКАМИ ИСХОДНОЙ КАРТИНКИ ");
  WriteLine(" (1 БАЙТ С МУСОРОМ МЕЖДУ СТРОК ФАЙЛА .BMP = 1 ДЫРА)");
  WriteLine("");
  settings.holes = static_cast<std::uint16_t>(ReadNumber());
  DrainKeyboard(20);

  WriteLine("");
  WriteLine(" НАЖМИ 1 ,ЕСЛИ ОТСЕКАЮЩИЙ ЦВЕТ НЕ ИСПОЛЬЗУЕТСЯ, И 3 , ЕСЛИ ИСПОЛЬЗУЕТСЯ.");
  WriteLine("");
  if (AskOneOrThree() == '3') {
    settings.cut_off.used = true;
    WriteColourTable();
    DrainKeyboard(20);
    WriteLine("");
    WriteLine(" ВВЕДИ НОМЕР ОТСЕКАЮЩЕГО ЦВЕТА - ЧИСЛО ОТ 0 ДО 15 (В ПАСКАЛЕВСКОМ ФОРМАТЕ).");
    settings.cut_off.colour = static_cast<std::uint16_t>(ReadNumber());
  }
  DrainKeyboard(20);

  BinFile output;
  BinCreate(output, output_name);
  IoCheck();
  RowReader rows(input, settings);
  for (std::uint32_t line = 0; line < settings.height; ++line) {
    PixelCounter counter = kFirstPixel;
    EncodeRow(rows.Next(settings.height - line), counter, settings.width, settings.cut_off, output);
  }
  BinClose(output);
  IoCheck();
  BinClose(input);
  IoCheck();

  WriteLine("      В НАТУРЕ, ГОТОВО.");
  ToneOn(150);
  WaitMs(1000);
  ToneOff();
  DrainKeyboard(50);
  ExitProgram(0);
}

}  // namespace convert
