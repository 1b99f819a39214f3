// Writing and checking the display driver file.
#include "formats/driver_file.h"

#include <algorithm>
#include <string_view>

#include "formats/screen.h"

namespace formats::driver {
namespace {

// Builds the fixed-size driver file from a palette and reads the palette back. Both directions use
// the same signature, version and screen size constants, so changing one makes files written
// earlier unreadable.
constexpr std::string_view kSignature = "VGA16DRV";
constexpr std::uint8_t kVersion = 1;

}  // namespace

std::vector<std::uint8_t> MakeDriverFile(const palette::Palette& palette) {
  std::vector<std::uint8_t> bytes(kSignature.begin(), kSignature.end());
  bytes.push_back(kVersion);
  bytes.push_back(16);
  // Low byte first: 640 is 0x0280, stored as 0x80 then 0x02.
  bytes.push_back(screen::kWidth & 0xFF);
  bytes.push_back(screen::kWidth >> 8);
  bytes.push_back(screen::kHeight & 0xFF);
  bytes.push_back(screen::kHeight >> 8);
  for (const palette::Rgb& colour : palette) {
    bytes.push_back(colour.red);
    bytes.push_back(colour.green);
    bytes.push_back(colour.blue);
  }
  // The header's 14 bytes and the palette's 48 make 62, so two zeros are added.
  bytes.resize(kDriverFileSize, 0);
  return bytes;
}

std::optional<palette::Palette> ParseDriverFile(std::span<const std::uint8_t> bytes) {
  // This must come first: the fixed indexes below reach byte 61 without further checks.
  if (bytes.size() != kDriverFileSize) return std::nullopt;
  if (!std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) return std::nullopt;
  if (bytes[8] != kVersion || bytes[9] != 16) return std::nullopt;
  if (bytes[10] + bytes[11] * 256 != screen::kWidth) return std::nullopt;
  if (bytes[12] + bytes[13] * 256 != screen::kHeight) return std::nullopt;
  palette::Palette palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = {bytes[14 + 3 * i], bytes[15 + 3 * i], bytes[16 + 3 * i]};
  }
  return palette;
}

}  // namespace formats::driver
