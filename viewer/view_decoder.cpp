// The viewer's decoder: one fixed buffer, refilled the moment its last byte is taken.
#include "viewer/view_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "dos/graphics.h"
#include "formats/row_rle.h"

namespace viewer {
namespace {

class ViewBuffer {
 public:
  ViewBuffer(std::uint64_t file_size, const ReadBytes& read) : remaining_(file_size), read_(read) {
    Fill();
  }

  // Taking the buffer's last byte reads the next chunk at once, so a row
  // header or a run split between chunks decodes as if read in one piece.
  std::uint8_t Take() {
    const std::uint8_t byte = bytes_[position_++];
    if (position_ == bytes_.size()) Fill();
    return byte;
  }

 private:
  void Fill() {
    std::uint32_t chunk = 0;
    if (remaining_ > 0) {
      chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining_, kViewBufferSize));
      remaining_ -= chunk;
    }
    bytes_.fill(0);
    if (chunk > 0) read_(std::span(bytes_.data(), chunk));
    position_ = 0;
  }

  std::uint64_t remaining_;
  const ReadBytes& read_;
  std::array<std::uint8_t, kViewBufferSize> bytes_;
  std::size_t position_ = 0;
};

}  // namespace

// Each row's runs are laid out in a row of pixels first and drawn in one
// go, as the lines of the runs would draw them: a run is stored as 16 pixels
// of its colour and the next one starts where it ends. Pixels past the
// screen's right edge are not drawn; the pen is left with the last run's
// colour at the last pixel it drew, as after the lines.
void DrawImage(std::uint64_t file_size, const ReadBytes& read) {
  ViewBuffer buffer(file_size, read);
  int colour = formats::rle::Black;
  dos::gfx::SetPenColor(colour);
  constexpr int kWidth = host::kScreenWidth;
  std::array<std::uint8_t, kWidth + 16> row;
  for (int y = dos::gfx::ScreenMaxY();; --y) {
    // The column is kept wide: a row longer than 32767 pixels goes on off the
    // right edge instead of wrapping round onto the screen again.
    std::int32_t x = 0;
    const int runs = formats::rle::ReadRow([&] { return buffer.Take(); },
                                           [&](int run_colour, int pixels) {
                                             colour = run_colour;
                                             if (x < kWidth)
                                               std::memset(row.data() + x, colour, 16);
                                             x += pixels;
                                           });
    if (runs > 0) {
      dos::gfx::DrawRowPixels(y,
                              std::span(row.data(), static_cast<std::size_t>(std::min(x, kWidth))));
      dos::gfx::SetPenColor(colour);
      dos::gfx::MovePenTo(x - 1, y);
    }
    if (y == 0) return;
  }
}

}  // namespace viewer
