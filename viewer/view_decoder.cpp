// The viewer's decoder: one fixed buffer, refilled the moment its last byte is taken.
#include "view_decoder.h"

#include <array>

#include "graphics.h"
#include "row_rle.h"

namespace viewer {
namespace {

class ViewBuffer {
 public:
  ViewBuffer(std::uint32_t file_size, const ReadBytes& read) : remaining_(file_size), read_(read) {
    Fill();
  }

  std::uint8_t Peek() const { return bytes_[position_]; }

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
      chunk = remaining_ <= kViewBufferSize ? remaining_ : kViewBufferSize;
      remaining_ -= chunk;
    }
    bytes_.fill(0);
    if (chunk > 0) read_(std::span(bytes_.data(), chunk));
    position_ = 0;
  }

  std::uint32_t remaining_;
  const ReadBytes& read_;
  std::array<std::uint8_t, kViewBufferSize> bytes_;
  std::size_t position_ = 0;
};

}  // namespace

void DrawImage(std::uint32_t file_size, const ReadBytes& read) {
  ViewBuffer buffer(file_size, read);
  int colour = rle::Black;
  gfx::SetPenColor(colour);
  for (int y = gfx::ScreenMaxY();; --y) {
    const int high = buffer.Take();
    const int runs = high * 256 + buffer.Take();
    // The column is kept wide: a row longer than 32767 pixels goes on off the
    // right edge instead of wrapping round onto the screen again.
    std::int32_t x = 0;
    for (int run = 1; run <= runs; ++run) {
      gfx::MovePenTo(x, y);
      const std::uint8_t byte = buffer.Peek();
      if (rle::RunColour(byte) != colour) {
        colour = rle::RunColour(byte);
        gfx::SetPenColor(colour);
      }
      x += rle::RunPixels(byte);
      gfx::DrawLineTo(x - 1, y);
      buffer.Take();
    }
    if (y == 0) return;
  }
}

}  // namespace viewer
