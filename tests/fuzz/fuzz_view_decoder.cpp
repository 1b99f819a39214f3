// Fuzzing the viewer's decoder with arbitrary picture files: it never reads
// past the file, and it draws the screen that the plain decoder draws, which
// takes the runs one line at a time (bytes past the end read as 0).
#include <cstring>

#include "dos/dos.h"
#include "dos/graphics.h"
#include "formats/row_rle.h"
#include "host/scripted/scripted_host.h"
#include "viewer/view_decoder.h"

namespace {

host::ScreenPixels Drawn(const std::function<void()>& draw) {
  host::ScriptedHost host;
  host::ScreenPixels screen{};
  dos::RunProgram(host, "FUZZ", {"FUZZ"}, [&] {
    draw();
    screen = dos::gfx::ScreenPixels();
  });
  return screen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const host::ScreenPixels fast = Drawn([&] {
    std::size_t offset = 0;
    viewer::DrawImage(size, [&](std::span<std::uint8_t> chunk) {
      if (offset + chunk.size() > size) __builtin_trap();  // never asks past the end
      std::memcpy(chunk.data(), data + offset, chunk.size());
      offset += chunk.size();
    });
  });
  const host::ScreenPixels plain = Drawn([&] {
    std::size_t offset = 0;
    const auto take = [&] { return offset < size ? data[offset++] : (++offset, 0); };
    for (int y = dos::gfx::ScreenMaxY(); y >= 0; --y) {
      const int high = take();
      const int runs = high * 256 + take();
      std::int32_t x = 0;
      for (int run = 0; run < runs; ++run) {
        const std::uint8_t byte = take();
        dos::gfx::MovePenTo(x, y);
        dos::gfx::SetPenColor(formats::rle::RunColour(byte));
        x += formats::rle::RunPixels(byte);
        dos::gfx::DrawLineTo(x - 1, y);
      }
    }
  });
  if (fast != plain) __builtin_trap();
  return 0;
}
