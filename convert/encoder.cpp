// The converters' shared core: rows packed by the chosen kernel, and the
// output name rules.
#include "encoder.h"

#include "helpers.h"
#include "row_packer.h"

namespace convert {
namespace {

// The palette index that gives each console colour.
struct PaletteIndices {
  std::array<std::uint8_t, 16> of_colour{};
  constexpr PaletteIndices() {
    for (int index = 0; index < 16; ++index) of_colour[kBmpColourMap[index]] = index;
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

std::string MakeOutputName(std::string_view word, std::string_view extension) {
  const auto slash = word.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? "" : word.substr(0, slash + 1);
  // A 12-character name: the word cut to 12, then ended at its first "."
  // or blank, or after 8 characters.
  std::string name(word.substr(folder.size(), 12));
  std::size_t end = 0;
  while (end < name.size() && end < 8 && name[end] != '.' && name[end] != ' ') ++end;
  name.resize(end);
  return std::string(folder) + name + "." + std::string(extension);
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
