// The vector row packers for x86-64 processors: sixteen pixels a step with
// SSSE3 and POPCNT (every processor made since about 2008), thirty-two with
// AVX2. Run boundaries are found as a bit mask, the run lengths by a running
// maximum over the lanes, and the finished run bytes gathered with a byte
// shuffle.
//
// The pixels are compared by palette index: the colour map is a one-to-one
// table, so two pixels share a colour exactly when they share an index, and
// only the run bytes need the map.
#include <immintrin.h>

#include <array>

#include "convert/encoder.h"
#include "convert/row_packer.h"

namespace convert::packing {
namespace {

// For each 8-bit mask, the lanes of its set bits in order, as shuffle
// indices; the rest are 0x80, which give 0. The second table is the same
// for lanes 8..15.
struct GatherTables {
  alignas(16) std::array<std::array<std::uint8_t, 8>, 256> low{}, high{};
  constexpr GatherTables() {
    for (int mask = 0; mask < 256; ++mask) {
      int taken = 0;
      for (int lane = 0; lane < 8; ++lane) {
        low[mask][lane] = high[mask][lane] = 0x80;
      }
      for (int lane = 0; lane < 8; ++lane) {
        if (mask >> lane & 1) {
          low[mask][taken] = static_cast<std::uint8_t>(lane);
          high[mask][taken] = static_cast<std::uint8_t>(lane + 8);
          ++taken;
        }
      }
    }
  }
};
constexpr GatherTables kGather;

// The palette index of no pixel: what comes before a row's first pixel.
constexpr char kNoIndex = 16;

// The row so far. Runs are written as in the plain packer: the byte of the
// run still open is stored at runs[open], and rewritten while it grows.
struct RowState {
  std::uint8_t* runs;
  std::ptrdiff_t open;  // -1 before the first pixel
  // In every lane: where the open run started, counted as in PackSixteen
  // and taken modulo 16 (only that decides where it is cut): 0..15, below
  // every start within the next sixteen.
  __m128i open_start;
  __m128i before;  // lane 15: the index of the pixel before the next
};

[[gnu::target("ssse3")]] __m128i Load8(const std::uint8_t* bytes) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
}

// The 16 pixels of 8 bytes, one index per lane, in row order (the high
// nibble of a byte is the left pixel).
[[gnu::target("ssse3")]] __m128i Unpack(__m128i eight_bytes) {
  const __m128i nibble = _mm_set1_epi8(15);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(eight_bytes, 4), nibble);
  const __m128i low = _mm_and_si128(eight_bytes, nibble);
  return _mm_unpacklo_epi8(high, low);
}

// Writes the run bytes of the lanes that end a run (`ends`, one bit per
// lane of `run_bytes`) from `out` on.
[[gnu::always_inline, gnu::target("ssse3,popcnt")]] inline void Gather(std::uint8_t* out,
                                                                       __m128i run_bytes,
                                                                       unsigned ends) {
  const unsigned low_ends = ends & 0xFF, high_ends = ends >> 8 & 0xFF;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                   _mm_shuffle_epi8(run_bytes, Load8(kGather.low[low_ends].data())));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + _mm_popcnt_u32(low_ends)),
                   _mm_shuffle_epi8(run_bytes, Load8(kGather.high[high_ends].data())));
}

// Packs `count` (1..16) pixels, the lanes of `pixels`; true when all
// sixteen have the index of the pixel before them.
//
// Each lane's run byte needs how many pixels its run has before it, modulo
// 16: a run is cut into pieces of 16 counted from where it began, so a lane
// that counts 0 starts a piece, and so a run byte. Counting lanes from 16,
// a run began at the last lane at or before this one whose pixel differs
// from the one before (a running maximum), or, with none, where the open
// run began before the sixteen (0..15, modulo 16). The scan works on lanes alone,
// so the only thing carried from one sixteen to the next is that start.
[[gnu::always_inline, gnu::target("ssse3,popcnt")]] inline bool PackSixteen(RowState& row,
                                                                            __m128i pixels,
                                                                            unsigned count) {
  const __m128i lane_plus_16 =
      _mm_setr_epi8(16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  const __m128i same = _mm_cmpeq_epi8(pixels, _mm_alignr_epi8(pixels, row.before, 15));
  __m128i start = _mm_andnot_si128(same, lane_plus_16);
  start = _mm_max_epu8(start, _mm_slli_si128(start, 1));
  start = _mm_max_epu8(start, _mm_slli_si128(start, 2));
  start = _mm_max_epu8(start, _mm_slli_si128(start, 4));
  start = _mm_max_epu8(start, _mm_slli_si128(start, 8));
  start = _mm_max_epu8(start, row.open_start);
  const __m128i extra_pixels = _mm_and_si128(_mm_sub_epi8(lane_plus_16, start), _mm_set1_epi8(15));
  const __m128i colour_map =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(formats::bmp::kColourMap.data()));
  const __m128i run_bytes =
      _mm_or_si128(_mm_slli_epi16(extra_pixels, 4), _mm_shuffle_epi8(colour_map, pixels));

  // A lane ends a run when the next starts one; the last lane is stored
  // as the open run's byte. The first goes over the open run's byte unless
  // a run starts at lane 0.
  const unsigned lanes = (1u << count) - 1;
  const auto starts =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(extra_pixels, _mm_setzero_si128()))) &
      lanes;
  const unsigned ends = (starts >> 1 | 1u << (count - 1)) & lanes;
  Gather(row.runs + row.open + (starts & 1), run_bytes, ends);
  row.open += _mm_popcnt_u32(starts);
  row.open_start = _mm_and_si128(_mm_shuffle_epi8(start, _mm_set1_epi8(15)), _mm_set1_epi8(15));
  row.before = pixels;
  return _mm_movemask_epi8(same) == 0xFFFF;
}

// Packs pixels from `at` to `count`, sixteen at a time, then the last few.
[[gnu::always_inline, gnu::target("ssse3,popcnt")]] inline void PackRest(RowState& row,
                                                                         const std::uint8_t* bytes,
                                                                         std::size_t at,
                                                                         std::size_t count) {
  bool flat = false;
  while (count - at >= 16) {
    if (flat) {
      // Flat stretches (worth a look after sixteen pixels of one index): 32
      // pixels of the open run's index make it reach 16 pixels twice, with
      // nothing else to look at.
      const unsigned index = static_cast<unsigned>(_mm_extract_epi16(row.before, 7)) >> 8;
      const __m128i pair = _mm_set1_epi8(static_cast<char>(index * 0x11));
      const std::uint8_t colour = formats::bmp::kColourMap[index];
      const auto full = static_cast<unsigned>(_mm_cvtsi128_si32(row.open_start)) & 15;
      const auto last_run = static_cast<std::uint8_t>((15 - full) << 4 | colour);
      while (count - at >= 32 &&
             _mm_movemask_epi8(_mm_cmpeq_epi8(
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), pair)) == 0xFFFF) {
        row.runs[row.open] = row.runs[row.open + 1] = 0xF0 | colour;
        row.runs[row.open + 2] = last_run;
        row.open += 2;
        bytes += 16;
        at += 32;
      }
      if (count - at < 16) break;
    }
    flat = PackSixteen(row, Unpack(Load8(bytes)), 16);
    bytes += 8;
    at += 16;
  }
  if (at < count) {
    // The last pixels, from a copy so that no byte past the row is read.
    const auto left = static_cast<unsigned>(count - at);
    std::array<std::uint8_t, 8> tail{};
    for (unsigned i = 0; i < (left + 1) / 2; ++i) tail[i] = bytes[i];
    PackSixteen(row, Unpack(Load8(tail.data())), left);
  }
}

// The state before the first pixel, or after it when the row starts at a
// low nibble (its run began one pixel before the next sixteen); `bytes` and
// `at` move past it.
[[gnu::always_inline, gnu::target("ssse3")]] inline RowState StartRow(const std::uint8_t*& bytes,
                                                                      std::size_t first,
                                                                      std::uint8_t* runs,
                                                                      std::size_t& at) {
  if (first == 0) return {runs, -1, _mm_setzero_si128(), _mm_set1_epi8(kNoIndex)};
  const std::uint8_t index = *bytes++ & 15;
  runs[0] = formats::bmp::kColourMap[index];
  at = 1;
  return {runs, 0, _mm_set1_epi8(15), _mm_set1_epi8(static_cast<char>(index))};
}

[[gnu::target("ssse3,popcnt")]] std::size_t PackSsse3(const std::uint8_t* bytes, std::size_t first,
                                                      std::size_t count, std::uint8_t* runs) {
  std::size_t at = 0;
  RowState row = StartRow(bytes, first, runs, at);
  PackRest(row, bytes, at, count);
  return static_cast<std::size_t>(row.open + 1);
}

// PackSixteen over the two halves of a 256-bit register: the running
// maximum crosses from the low half to the high one.
[[gnu::always_inline, gnu::target("avx2,popcnt")]] inline bool PackThirtyTwo(std::uint8_t* runs,
                                                                             std::ptrdiff_t& open,
                                                                             __m256i& open_start,
                                                                             __m256i& before,
                                                                             __m256i pixels) {
  const __m256i lane_plus_16 =
      _mm256_setr_epi8(16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34,
                       35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47);
  const __m256i previous =
      _mm256_alignr_epi8(pixels, _mm256_permute2x128_si256(pixels, before, 0x03), 15);
  const __m256i same = _mm256_cmpeq_epi8(pixels, previous);
  __m256i start = _mm256_andnot_si256(same, lane_plus_16);
  start = _mm256_max_epu8(start, _mm256_slli_si256(start, 1));
  start = _mm256_max_epu8(start, _mm256_slli_si256(start, 2));
  start = _mm256_max_epu8(start, _mm256_slli_si256(start, 4));
  start = _mm256_max_epu8(start, _mm256_slli_si256(start, 8));
  const __m256i low_last = _mm256_shuffle_epi8(start, _mm256_set1_epi8(15));
  start = _mm256_max_epu8(start, _mm256_permute2x128_si256(low_last, low_last, 0x08));
  start = _mm256_max_epu8(start, open_start);

  const __m256i extra_pixels =
      _mm256_and_si256(_mm256_sub_epi8(lane_plus_16, start), _mm256_set1_epi8(15));
  const __m256i colour_map = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(formats::bmp::kColourMap.data())));
  const __m256i run_bytes =
      _mm256_or_si256(_mm256_slli_epi16(extra_pixels, 4), _mm256_shuffle_epi8(colour_map, pixels));
  const auto starts = static_cast<unsigned>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(extra_pixels, _mm256_setzero_si256())));
  const unsigned ends = starts >> 1 | 0x80000000u;
  std::uint8_t* const out = runs + open + (starts & 1);
  Gather(out, _mm256_castsi256_si128(run_bytes), ends & 0xFFFF);
  Gather(out + _mm_popcnt_u32(ends & 0xFFFF), _mm256_extracti128_si256(run_bytes, 1), ends >> 16);
  open += _mm_popcnt_u32(starts);
  const __m256i high_last = _mm256_shuffle_epi8(start, _mm256_set1_epi8(15));
  const __m256i last_start = _mm256_permute2x128_si256(high_last, high_last, 0x11);
  open_start = _mm256_and_si256(last_start, _mm256_set1_epi8(15));
  before = pixels;
  return static_cast<unsigned>(_mm256_movemask_epi8(same)) == 0xFFFFFFFFu;
}

[[gnu::target("avx2,popcnt")]] std::size_t PackAvx2(const std::uint8_t* bytes, std::size_t first,
                                                    std::size_t count, std::uint8_t* runs) {
  std::size_t at = 0;
  RowState row = StartRow(bytes, first, runs, at);
  __m256i open_start = _mm256_broadcastsi128_si256(row.open_start);
  __m256i before = _mm256_broadcastsi128_si256(row.before);
  const __m256i low_nibble = _mm256_set1_epi16(15);
  bool flat = false;
  while (count - at >= 32) {
    if (flat) {
      // Flat stretches (worth a look after 32 pixels of one index): 64
      // pixels of the open run's index make it reach 16 pixels four times.
      const auto index = static_cast<unsigned>(_mm256_extract_epi8(before, 31));
      const __m256i pair = _mm256_set1_epi8(static_cast<char>(index * 0x11));
      const std::uint8_t colour = formats::bmp::kColourMap[index];
      const auto full = static_cast<unsigned>(_mm256_extract_epi8(open_start, 0)) & 15;
      const auto last_run = static_cast<std::uint8_t>((15 - full) << 4 | colour);
      while (count - at >= 64 && static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)),
                                     pair))) == 0xFFFFFFFFu) {
        for (int i = 0; i < 4; ++i) runs[row.open + i] = 0xF0 | colour;
        runs[row.open + 4] = last_run;
        row.open += 4;
        bytes += 32;
        at += 64;
      }
      if (count - at < 32) break;
    }
    // Each byte widened to 16 bits, then its left pixel put in the low byte
    // and its right one in the high byte.
    const __m256i wide =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
    const __m256i pixels = _mm256_or_si256(
        _mm256_srli_epi16(wide, 4), _mm256_slli_epi16(_mm256_and_si256(wide, low_nibble), 8));
    flat = PackThirtyTwo(runs, row.open, open_start, before, pixels);
    bytes += 16;
    at += 32;
  }
  row.open_start = _mm256_castsi256_si128(open_start);
  row.before = _mm256_extracti128_si256(before, 1);
  PackRest(row, bytes, at, count);
  return static_cast<std::size_t>(row.open + 1);
}

[[gnu::target("ssse3")]] std::size_t FindVector(const std::uint8_t* bytes, std::size_t first,
                                                std::size_t count, std::uint8_t index) {
  const auto is_wanted = [&](std::size_t pixel) {
    const std::size_t nibble = first + pixel;
    return (nibble % 2 == 0 ? bytes[nibble / 2] >> 4 : bytes[nibble / 2] & 15) == index;
  };
  std::size_t pixel = 0;
  if (first == 1) {
    if (is_wanted(0)) return 0;
    pixel = 1;
  }
  // 32 pixels a step: the left and right pixels of 16 bytes as two masks.
  const __m128i nibble = _mm_set1_epi8(15), wanted = _mm_set1_epi8(static_cast<char>(index));
  for (; count - pixel >= 32; pixel += 32) {
    const __m128i sixteen =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + (first + pixel) / 2));
    const auto left = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_and_si128(_mm_srli_epi16(sixteen, 4), nibble), wanted)));
    const auto right = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(sixteen, nibble), wanted)));
    if ((left | right) != 0) {
      const int byte = __builtin_ctz(left | right);
      return pixel + 2 * byte + (left >> byte & 1 ? 0 : 1);
    }
  }
  while (pixel < count && !is_wanted(pixel)) ++pixel;
  return pixel;
}

constexpr Kernels kSsse3{"SSSE3", PackSsse3, FindVector};
constexpr Kernels kAvx2{"AVX2", PackAvx2, FindVector};

}  // namespace

std::span<const Kernels* const> VectorKernels() {
  static constexpr const Kernels* kAll[] = {&kSsse3, &kAvx2};
  const bool ssse3 = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
  const bool avx2 = ssse3 && __builtin_cpu_supports("avx2");
  return std::span(kAll).first(avx2 ? 2 : ssse3 ? 1 : 0);
}

}  // namespace convert::packing
