// The converters' encoder: rows as a table of worked cases, every kernel of
// the row packer against the plain encoder on random rows, and output names.
#include "convert/encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "convert/row_packer.h"
#include "tests/kit/fixtures.h"
#include "tests/kit/test_support.h"

namespace {

using kit::Bytes;

// Palette indices two to a byte; an odd count leaves a low nibble of 9 that
// must never be used.
Bytes PixelBytes(const std::vector<int>& indices) {
  Bytes bytes;
  for (std::size_t i = 0; i < indices.size(); i += 2) {
    const int right = i + 1 < indices.size() ? indices[i + 1] : 9;
    bytes.push_back(static_cast<std::uint8_t>(indices[i] << 4 | right));
  }
  return bytes;
}

std::vector<int> Times(int count, int index) {
  return std::vector<int>(count, index);
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct RowCase {
  const char* name;
  std::vector<int> indices;
  convert::CutOff cut_off;
  Bytes expected;
};

Bytes Pack(const std::vector<int>& indices, convert::CutOff cut_off = {}) {
  const Bytes pixels = PixelBytes(indices);
  convert::PixelCounter counter = convert::kFirstPixel;
  convert::RowOut row;
  const auto packed =
      convert::PackRow(pixels, counter, static_cast<std::uint32_t>(indices.size()), cut_off, row);
  EXPECT_EQ(counter, convert::kFirstPixel + indices.size());
  return Bytes(packed.begin(), packed.end());
}

TEST(PackRow, WorkedCases) {
  Bytes sixteen_white(16, 0xFF);
  sixteen_white.insert(sixteen_white.begin(), {0x00, 0x10});
  std::vector<int> alternating_indices;
  Bytes alternating{0x01, 0x80};  // a header above 255
  for (int i = 0; i < 384; ++i) {
    alternating_indices.push_back(i % 2 ? 2 : 1);
    alternating.push_back(i % 2 ? 0x02 : 0x04);
  }
  const RowCase cases[] = {
      // Yellow is palette index 11, blue 4, white 15, red 1, green 2.
      {"20 yellow, 3 blue", Join({Times(20, 11), Times(3, 4)}), {}, {0x00, 0x03, 0xFE, 0x3E, 0x21}},
      {"16 black", Times(16, 0), {}, {0x00, 0x01, 0xF0}},
      {"17 black", Times(17, 0), {}, {0x00, 0x02, 0xF0, 0x00}},
      {"256 white", Times(256, 15), {}, sixteen_white},
      {"alternating colours", alternating_indices, {}, alternating},
      {"indices 7 and 8 swap grays", {7, 7, 8}, {}, {0x00, 0x02, 0x18, 0x07}},
      {"odd width ignores the last low nibble", {11, 11, 4}, {}, {0x00, 0x02, 0x1E, 0x01}},
      {"cut-off white", {0, 0, 15, 0}, {true, 15}, {0x00, 0x01, 0x10}},
      {"cut-off at the first pixel", {15, 0, 0}, {true, 15}, {0x00, 0x00}},
      {"cut-off colour beyond 15", {15, 15}, {true, 300}, {0x00, 0x01, 0x1F}},
      {"cut-off colour given but not used",
       {0, 15, 0},
       {false, 15},
       {0x00, 0x03, 0x00, 0x0F, 0x00}},
      {"a flat stretch after a short run",
       Join({Times(3, 2), Times(40, 2), Times(1, 1)}),
       {},
       {0x00, 0x04, 0xF2, 0xF2, 0xA2, 0x04}},
  };
  for (const RowCase& c : cases) {
    EXPECT_EQ(Pack(c.indices, c.cut_off), c.expected) << c.name;
  }
}

// Every kernel this processor can run, against the plain encoder that takes
// one pixel at a time. The pixel bytes are exactly as many as the row
// touches, so that a kernel reading past them shows under the sanitizers.
TEST(RowPackerKernels, MatchThePlainEncoderOnRandomRows) {
  std::vector<const convert::packing::Kernels*> kernels{&convert::packing::PlainKernels()};
  for (const auto* kernel : convert::packing::VectorKernels()) kernels.push_back(kernel);
  std::mt19937 random(1234);
  for (int trial = 0; trial < 3000; ++trial) {
    const int width = std::uniform_int_distribution(1, trial % 5 == 0 ? 2000 : 300)(random);
    const int start = std::uniform_int_distribution(0, 1)(random);  // high or low nibble first
    const int cut = std::uniform_int_distribution(-3, 15)(random);
    // Runs of random lengths: single pixels, short runs, and runs long
    // enough for the flat paths.
    const int longest = std::array{2, 12, 60, 400}[trial % 4];
    std::vector<int> indices;
    while (static_cast<int>(indices.size()) < width + start) {
      const int length = std::uniform_int_distribution(1, longest)(random);
      const int index = std::uniform_int_distribution(0, 15)(random);
      for (int i = 0; i < length; ++i) indices.push_back(index);
    }
    indices.resize(width + start);
    const Bytes pixels = PixelBytes(indices);
    std::vector<std::uint8_t> colours;
    for (int x = start; x < width + start; ++x) {
      const std::uint8_t colour = kit::kMap[indices[x]];
      if (cut >= 0 && colour == cut) break;
      colours.push_back(colour);
    }
    Bytes expected;
    formats::rle::AppendRow(expected, colours);
    expected.erase(expected.begin(), expected.begin() + 2);  // the header

    for (const auto* kernel : kernels) {
      SCOPED_TRACE(testing::Message() << kernel->name << " trial " << trial << " width " << width
                                      << " start " << start << " cut " << cut);
      std::size_t pixels_before_cut = static_cast<std::size_t>(width);
      if (cut >= 0) {
        const auto index = static_cast<std::uint8_t>(
            std::find(std::begin(kit::kMap), std::end(kit::kMap), cut) - std::begin(kit::kMap));
        pixels_before_cut = kernel->find(pixels.data(), start, width, index);
      }
      ASSERT_EQ(pixels_before_cut, colours.size());
      if (colours.empty()) continue;
      Bytes runs(colours.size() + convert::packing::kRunSlack);
      runs.resize(kernel->pack(pixels.data(), start, colours.size(), runs.data()));
      ASSERT_EQ(runs, expected);
    }
  }
}

TEST(PackRow, OneCounterRunsOnAcrossRows) {
  // Two rows of 3 pixels from one byte run: the second row starts at a low nibble.
  const Bytes pixels = PixelBytes({1, 1, 2, 2, 4, 4});
  convert::PixelCounter counter = convert::kFirstPixel;
  convert::RowOut row;
  const auto first = convert::PackRow(pixels, counter, 3, {}, row);
  EXPECT_EQ(Bytes(first.begin(), first.end()), (Bytes{0x00, 0x02, 0x14, 0x02}));
  const auto second = convert::PackRow(pixels, counter, 3, {}, row);
  EXPECT_EQ(Bytes(second.begin(), second.end()), (Bytes{0x00, 0x02, 0x02, 0x11}));
  EXPECT_EQ(counter, convert::kFirstPixel + 6);
}

TEST(MakeOutputName, FromTheFirstWord) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"SLON.BMP", "BMX", "SLON.BMX"},
      {"PIC", "BMN", "PIC.BMN"},
      {"LONGNAMES", "BMF", "LONGNAME.BMF"},
      {"VERYLONGNAME.BMP", "BMN", "VERYLONG.BMN"},
      {"ab.cd.bmp", "BMN", "ab.BMN"},
      {".hidden.bmp", "BMN", ".BMN"},
      {"A B.BMP", "BMN", "A.BMN"},
      {"pics/slon.bmp", "BMX", "pics/slon.BMX"},
      {"../a.bmp", "BMF", "../a.BMF"},
      {"/tmp/x.y/LONGNAMES.BMP", "BMN", "/tmp/x.y/LONGNAME.BMN"},
      // Eight characters, however many bytes they take; a byte that is not
      // part of a whole UTF-8 letter counts as one.
      {"aкартинка.bmp", "BMX", "aкартинк.BMX"},
      {"слоники.bmp", "BMN", "слоники.BMN"},
      {"😀😀😀😀😀😀😀😀😀.bmp", "BMN", "😀😀😀😀😀😀😀😀.BMN"},
      {"\xD0\xD0\xD0\xD0\xD0\xD0\xD0\xD0\xD0", "BMN", "\xD0\xD0\xD0\xD0\xD0\xD0\xD0\xD0.BMN"},
  };
  for (const auto& [word, extension, expected] : cases) {
    EXPECT_EQ(convert::MakeOutputName(word, extension), expected) << word;
  }
}

}  // namespace
