// The converters' row packer on 8000-pixel rows of realistic and random pictures.
#include <benchmark/benchmark.h>

#include <vector>

#include "bmp_generator.h"
#include "encoder.h"

namespace {

constexpr int kWidth = 8000, kRows = 256;

std::vector<std::uint8_t> Rows(bench::Content content) {
  std::vector<std::uint8_t> bytes;
  std::uint64_t random = 0x2545F4914F6CDD1Dull;
  for (int row = 0; row < kRows; ++row) {
    for (int x = 0; x < kWidth; x += 2) {
      if (content == bench::Content::kRandom) {
        random ^= random << 13;
        random ^= random >> 7;
        random ^= random << 17;
        bytes.push_back(static_cast<std::uint8_t>(random));
      } else {
        const int y = row * 31;  // rows spread over the whole picture
        bytes.push_back(static_cast<std::uint8_t>(bench::RealisticIndex(x, y, kWidth) << 4 |
                                                  bench::RealisticIndex(x + 1, y, kWidth)));
      }
    }
  }
  return bytes;
}

void PackRows(benchmark::State& state, bench::Content content) {
  const std::vector<std::uint8_t> bytes = Rows(content);
  convert::RowOut row;
  std::size_t output = 0;
  for (auto _ : state) {
    convert::PixelCounter counter = convert::kFirstPixel;
    for (int line = 0; line < kRows; ++line) {
      output += convert::PackRow(bytes, counter, kWidth, {}, row).size();
    }
    benchmark::DoNotOptimize(output);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_PackRealisticRows(benchmark::State& state) {
  PackRows(state, bench::Content::kRealistic);
}
void BM_PackRandomRows(benchmark::State& state) {
  PackRows(state, bench::Content::kRandom);
}

BENCHMARK(BM_PackRealisticRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackRandomRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
