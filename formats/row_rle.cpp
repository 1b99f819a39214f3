// Packing a row of colours into run bytes.
#include "formats/row_rle.h"

namespace formats::rle {

// Packs a row in one pass, holding two bytes for the run count and filling them in once the runs
// are written.
void AppendRow(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> colours) {
  const std::size_t header = out.size();
  out.push_back(0);
  out.push_back(0);
  std::size_t position = 0;
  while (position < colours.size()) {
    const std::uint8_t colour = colours[position];
    std::size_t length = 1;
    // Forty equal pixels become runs of 16, 16 and 8, since a nibble holds at most 15 extra
    // pixels.
    while (length < kMaxRunPixels && position + length < colours.size() &&
           colours[position + length] == colour) {
      ++length;
    }
    out.push_back(MakeRun(colour, static_cast<int>(length)));
    position += length;
  }
  const std::size_t runs = out.size() - header - 2;
  out[header] = static_cast<std::uint8_t>(runs >> 8);
  out[header + 1] = static_cast<std::uint8_t>(runs & 0xFF);
}

}  // namespace formats::rle
