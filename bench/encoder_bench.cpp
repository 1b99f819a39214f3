// The converters' row packer on 8000-pixel rows of each kind of content,
// with each kernel this processor can run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bmp_generator.h"
#include "convert/encoder.h"
#include "convert/row_packer.h"

namespace {

// The width must be even, as pixels are taken in pairs, and 31 times the last row number must stay
// below it: 255 * 31 = 7905.
constexpr int kWidth = 8000, kRows = 256;

// 256 rows spread over an 8000 x 8000 picture, packed two pixels a byte.
std::vector<std::uint8_t> Rows(bench::Content content) {
  bench::PixelSource source(content, kWidth, kWidth);
  std::vector<std::uint8_t> bytes, indices;
  for (int row = 0; row < kRows; ++row) {
    source.Row(row * 31, indices);
    for (int x = 0; x < kWidth; x += 2) {
      // The left pixel goes in the high four bits, so indices 3 and 10 make 0x3A; an index above
      // 15 would spill out of its half.
      bytes.push_back(static_cast<std::uint8_t>(indices[x] << 4 | indices[x + 1]));
    }
  }
  return bytes;
}

void PackRows(benchmark::State& state, const convert::packing::Kernels* kernels,
              bench::Content content) {
  const std::vector<std::uint8_t> bytes = Rows(content);
  // Every call overwrites this buffer from its start; only the returned values are kept, summed in
  // `output`.
  std::vector<std::uint8_t> runs(kWidth + convert::packing::kRunSlack);
  std::size_t output = 0;
  for (auto _ : state) {
    for (int line = 0; line < kRows; ++line) {
      output += kernels->pack(bytes.data() + line * kWidth / 2, 0, kWidth, runs.data());
    }
    benchmark::DoNotOptimize(output);
  }
  // The rate counts packed input, 256 * 4000 = 1,024,000 bytes an iteration, not pixels or output.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void Register() {
  std::vector<const convert::packing::Kernels*> kernels{&convert::packing::PlainKernels()};
  for (const auto* vector : convert::packing::VectorKernels()) kernels.push_back(vector);
  for (const auto* kernel : kernels) {
    for (const auto& kind : bench::kContentKinds) {
      // The benchmark keeps the kernel's pointer until it runs, after `kernels` is gone, so the
      // kernel itself must outlive this function.
      benchmark::RegisterBenchmark((std::string(kernel->name) + "/" + kind.name).c_str(), PackRows,
                                   kernel, kind.content)
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
