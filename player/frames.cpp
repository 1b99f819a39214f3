// ShowFrame and DrawSprite over the graphics services.
#include "player/frames.h"

#include "dos/graphics.h"
#include "player/draw_sprite.h"

namespace player {
namespace {

// Looks a frame number up in the catalogue, settles where it goes and hands its rows to DrawRows,
// with ImageByte as the source of bytes and this pen passing colours, moves and lines on to the
// graphics services.
struct GraphicsPen {
  void SetColour(int colour) { dos::gfx::SetPenColor(colour); }
  void MoveTo(int x, int y) { dos::gfx::MovePenTo(x, y); }
  void LineTo(int x, int y) { dos::gfx::DrawLineTo(x, y); }
};

void DrawSprite(std::uint16_t offset, int height, int x, int y, int cut_off) {
  GraphicsPen pen;
  DrawRows(ImageByte, pen, offset, height, x, y, cut_off);
}

}  // namespace

void ShowFrame(int frame, int x, int y) {
  if (frame < 0 || frame > kLastFrame) return;
  const CatalogueEntry& entry = kFrameCatalogue[frame];
  if (entry.frame == 0) return;
  if (entry.black_line_first) {
    dos::gfx::SetPenColor(0);
    dos::gfx::DrawLine(608, 82, 613, 82);
  }
  // The entry's x alone decides for both coordinates, so a catalogue row has to leave x and y to
  // the caller together.
  const bool movable = entry.x == kCaller;
  DrawSprite(entry.offset, entry.height, movable ? x : entry.x, movable ? y : entry.y,
             entry.cut_off);
}

}  // namespace player
