// Draws every picture of the frame catalogue, checks it against the
// catalogue's geometry, and lays them out as the player's 60,672-byte
// picture asset: byte 0 is 255, then the pictures back to back.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "formats/row_rle.h"
#include "tools/build/art.h"
#include "player/frame_geometry.h"

namespace {

using tools::art::Picture;

// Checks run before main opens the output, so a failure there leaves an existing asset file
// untouched.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "make_pictures: %s\n", message.c_str());
  std::exit(1);
}

// Stops the build at the first mismatch. Size is compared first, so the later tests can rely on
// the picture having the catalogue's dimensions.
void Check(const player::FrameGeometry& geometry, const Picture& picture) {
  const std::string frame = "frame " + std::to_string(geometry.frame);
  if (picture.height != geometry.height || picture.width != geometry.width) {
    Fail(frame + " is " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
         ", the catalogue says " + std::to_string(geometry.width) + " x " +
         std::to_string(geometry.height));
  }
  const bool fixed = geometry.x != player::kCaller;
  const int top_line = fixed ? geometry.y - geometry.height + 1 : 0;
  for (int y = 0; y < picture.height; ++y) {
    const int line = top_line + y;
    const bool band = line >= geometry.first_line && line <= geometry.last_line;
    // Used rows must match the band exactly, both ends included: an empty row inside it fails just
    // as a drawn row outside it does.
    if (picture.row_used[y] != band)
      Fail(frame + ": row of line " + std::to_string(line) +
           (band ? " is empty" : " lies outside its band"));
  }
  std::set<int> colours(picture.pixels.begin(), picture.pixels.end());
  const bool see_through = geometry.cut_off == player::kSeeThrough;
  if (see_through && !colours.contains(player::kSeeThrough))
    Fail(frame + " has no see-through Yellow");
  if (geometry.frame == 1 && colours.size() != 16) Fail("frame 1 does not use all 16 colours");
}

void Append(std::vector<std::uint8_t>& asset, const Picture& picture) {
  // Bottom row first.
  for (int y = picture.height - 1; y >= 0; --y) {
    // A row left alone still gets an empty entry, so the stored rows keep in step with the
    // picture's height.
    if (!picture.row_used[y]) {
      formats::rle::AppendRow(asset, {});
      continue;
    }
    formats::rle::AppendRow(asset,
                            std::span(picture.pixels).subspan(y * picture.width, picture.width));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) Fail("usage: make_pictures OUTPUT");
  std::vector<std::uint8_t> asset = {255};
  // No index is written, so this order and the length of every earlier picture decide where a
  // picture starts; the first starts at byte 1.
  for (int frame : player::kStoredOrder) {
    const Picture picture = tools::art::DrawFrame(frame);
    Check(*player::GeometryOf(frame), picture);
    Append(asset, picture);
    // The extra rows go in directly behind their frame and bypass Check, which needs a catalogue
    // geometry.
    if (frame == player::kFrameWithExtraRows) Append(asset, tools::art::DrawExtraRows());
  }
  // This must come before the resize below, which would silently cut off a longer asset.
  if (asset.size() > player::kImageStoreSize) {
    Fail("the pictures take " + std::to_string(asset.size()) + " bytes, more than the " +
         std::to_string(player::kImageStoreSize) + " of the block");
  }
  std::printf("make_pictures: %zu of %zu bytes used\n", asset.size(), player::kImageStoreSize);
  // Zeros fill the rest, since embed_asset accepts only a file of exactly this size.
  asset.resize(player::kImageStoreSize, 0);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(asset.data()),
            static_cast<std::streamsize>(asset.size()));
  return out ? 0 : 1;
}
