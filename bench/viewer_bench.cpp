// Decoding and drawing one full 640 x 480 screen through the viewer's decoder.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "dos/dos.h"
#include "formats/row_rle.h"
#include "host/scripted/scripted_host.h"
#include "viewer/view_decoder.h"

namespace {

// A typical picture: flat areas with outlines and some dithered shading.
std::vector<std::uint8_t> TypicalPicture() {
  std::vector<std::uint8_t> file;
  std::vector<std::uint8_t> row(640);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      std::uint8_t colour = y < 200 ? formats::rle::Blue : formats::rle::Green;
      // A checkerboard over rows 150 to 199, so that neighbouring pixels differ there and runs
      // shrink to one pixel.
      if (y >= 150 && y < 200 && (x + y) % 2 == 0) colour = formats::rle::LightBlue;  // shading
      if (x >= 200 && x < 400 && y >= 220 && y < 380) colour = formats::rle::Brown;   // a wall
      // Tested last, so black wins over the colours chosen above, in every row: row 0 becomes 200
      // blue, 1 black, 198 blue, 1 black, 240 blue.
      if (x == 200 || x == 399) colour = formats::rle::Black;                         // its outline
      row[x] = colour;
    }
    formats::rle::AppendRow(file, row);
  }
  return file;
}

// The worst case: every pixel a run of its own.
std::vector<std::uint8_t> OneRunPerPixel() {
  std::vector<std::uint8_t> file;
  std::vector<std::uint8_t> row(640);
  for (int y = 0; y < 480; ++y) {
    // Neighbours in a row always differ: row 0 goes 1, 15, 1, 15, which makes 640 runs a row and
    // 307200 a screen.
    for (int x = 0; x < 640; ++x) row[x] = static_cast<std::uint8_t>((x + y) % 2 ? 15 : 1);
    formats::rle::AppendRow(file, row);
  }
  return file;
}

// The file is built by the caller and the program started before the timed loop, so neither counts
// in the time per screen.
void DrawScreen(benchmark::State& state, const std::vector<std::uint8_t>& file) {
  host::ScriptedHost host;
  dos::RunProgram(host, "BENCH", {"BENCH"}, [&] {
    for (auto _ : state) {
      // Back to the start for each pass, as every iteration draws the whole file again.
      std::size_t offset = 0;
      viewer::DrawImage(file.size(), [&](std::span<std::uint8_t> chunk) {
        // Unchecked: the chunks asked for must not add up to more than the size given to
        // DrawImage.
        std::memcpy(chunk.data(), file.data() + offset, chunk.size());
        offset += chunk.size();
      });
    }
  });
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_TypicalScreen(benchmark::State& state) {
  DrawScreen(state, TypicalPicture());
}
void BM_WorstCaseScreen(benchmark::State& state) {
  DrawScreen(state, OneRunPerPixel());
}

BENCHMARK(BM_TypicalScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorstCaseScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
