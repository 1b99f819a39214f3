// The converters' shared core: rows packed by the chosen kernel, and the
// output name rules.
#include "convert/encoder.h"

#include "convert/row_packer.h"
#include "dos/helpers.h"

namespace convert {
namespace {

// The palette index that gives each console colour.
struct PaletteIndices {
  std::array<std::uint8_t, 16> of_colour{};
  constexpr PaletteIndices() {
    for (int index = 0; index < 16; ++index) of_colour[formats::bmp::kColourMap[index]] = index;
  }
};
constexpr PaletteIndices kPaletteIndices;

// The room a packed row may need: its header, a byte a pixel, and the
// kernel's slack.
std::size_t RoomForRow(std::uint32_t width) {
  return std::size_t{width} + 2 + packing::kRunSlack;
}

// PackRow into `out`, which has RoomForRow(width) bytes; returns the row's
// length.
std::size_t PackRowInto(std::uint8_t* out, std::span<const std::uint8_t> pixel_bytes,
                        PixelCounter& counter, std::uint32_t width, CutOff cut_off) {
  const packing::Kernels& kernels = packing::ChosenKernels();
  // The bytes the row's pixels touch, and where in the first one it starts.
  const std::size_t first_nibble = counter % 2;
  const std::span<const std::uint8_t> bytes =
      pixel_bytes.subspan(counter / 2 - 1, (first_nibble + width + 1) / 2);
  std::size_t pixels = width;
  if (cut_off.used && cut_off.colour >= 0 && cut_off.colour <= 15) {
    pixels =
        kernels.find(bytes.data(), first_nibble, width, kPaletteIndices.of_colour[cut_off.colour]);
  }
  const std::size_t runs =
      pixels == 0 ? 0 : kernels.pack(bytes.data(), first_nibble, pixels, out + 2);
  out[0] = static_cast<std::uint8_t>(runs >> 8);
  out[1] = static_cast<std::uint8_t>(runs & 0xFF);
  counter += width;
  return runs + 2;
}

}  // namespace

std::span<const std::uint8_t> PackRow(std::span<const std::uint8_t> pixel_bytes,
                                      PixelCounter& counter, std::uint32_t width, CutOff cut_off,
                                      RowOut& row) {
  if (row.bytes.size() < RoomForRow(width)) row.bytes.resize(RoomForRow(width));
  return std::span(row.bytes.data(),
                   PackRowInto(row.bytes.data(), pixel_bytes, counter, width, cut_off));
}

void EncodeRow(std::span<const std::uint8_t> pixel_bytes, PixelCounter& counter,
               std::uint32_t width, CutOff cut_off, dos::BinFile& out) {
  const std::span<std::uint8_t> room = dos::BinWriteRoom(out, RoomForRow(width));
  dos::IoCheck();
  dos::BinWriteFilled(out, PackRowInto(room.data(), pixel_bytes, counter, width, cut_off));
  dos::IoCheck();
}

namespace {

// Where the character that starts at `at` ends: a whole UTF-8 sequence is
// one character (file names here are UTF-8), any other byte is one alone.
std::size_t CharacterEnd(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                                                            : 1;
  if (at + length > text.size()) return at + 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<std::uint8_t>(text[at + i]) & 0xC0) != 0x80) return at + 1;
  }
  return at + length;
}

}  // namespace

std::string MakeOutputName(std::string_view word, std::string_view extension) {
  const auto slash = word.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? "" : word.substr(0, slash + 1);
  // A 12-character name: the word cut to 12, then ended at its first "."
  // or blank, or after 8 characters. Characters, not bytes: a name is
  // never cut inside a letter.
  const std::string_view name = word.substr(folder.size());
  std::size_t end = 0;
  for (int characters = 0; end < name.size() && characters < 8; ++characters) {
    if (name[end] == '.' || name[end] == ' ') break;
    end = CharacterEnd(name, end);
  }
  return std::string(folder) + std::string(name.substr(0, end)) + "." + std::string(extension);
}

bool SameFile(std::string_view input_name, std::string_view output_name) {
  return dos::SameExistingFile(input_name, output_name);
}

void RefuseOutputThatIsInput(const std::string& output_name) {
  using namespace dos;
  WriteLine("");
  ConWrite(Text(" ФАЙЛ ") + output_name + Text(" - ЭТО ЖЕ САМ ИСХОДНЫЙ ФАЙЛ! ПЕРЕИМЕНУЙ ЕГО."));
  IoCheck();
  ConNewLine();
  IoCheck();
  ToneOn(100);
  WaitMs(3000);
  ToneOff();
  ExitProgram(kOutputIsInputExitCode);
}

}  // namespace convert
