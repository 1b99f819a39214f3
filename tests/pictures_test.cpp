// The cartoon's picture asset: every frame's geometry against the catalogue,
// the layout of the block, and the offsets found by walking an asset.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "player/frame_geometry.h"
#include "player/frame_offsets.h"
#include "player/image_store.h"

namespace {

using player::kImageStore;

struct Row {
  int runs;
  int pixels;
  std::set<int> colours;
};

// The rows of a picture from `offset`, bottom first.
std::vector<Row> Rows(std::size_t offset, int count) {
  std::vector<Row> rows;
  for (int i = 0; i < count; ++i) {
    Row row{kImageStore[offset] << 8 | kImageStore[offset + 1], 0, {}};
    offset += 2;
    for (int run = 0; run < row.runs; ++run, ++offset) {
      row.pixels += (kImageStore[offset] >> 4) + 1;
      row.colours.insert(kImageStore[offset] & 15);
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(Pictures, EveryFrameHasItsCatalogueGeometry) {
  for (const player::FrameGeometry& frame : player::kFrameGeometry) {
    SCOPED_TRACE(frame.frame);
    const auto rows = Rows(player::kFrameOffsets[frame.frame], frame.height);
    std::set<int> colours;
    for (int row = 0; row < frame.height; ++row) {
      // Caller-placed frames have every row; fixed ones only their band.
      const bool band = frame.x == player::kCaller ||
                        (frame.y - row >= frame.first_line && frame.y - row <= frame.last_line);
      EXPECT_EQ(rows[row].runs > 0, band) << "row " << row;
      if (band) {
        EXPECT_EQ(rows[row].pixels, frame.width) << "row " << row;
      }
      colours.insert(rows[row].colours.begin(), rows[row].colours.end());
    }
    if (frame.cut_off == player::kSeeThrough) {
      EXPECT_TRUE(colours.contains(player::kSeeThrough));
    }
    if (frame.frame == 1) {
      EXPECT_EQ(colours.size(), 16u);
    }
  }
}

TEST(Pictures, BlockLayout) {
  EXPECT_EQ(kImageStore.size(), 60672u);
  EXPECT_EQ(player::ImageByte(0), 255);
  EXPECT_EQ(player::kFrameOffsets[1], 1);
  // Each picture ends where the next begins; frame 25 keeps two more rows
  // of 19 pixels before frame 26; frame 58 is frame 54's picture.
  for (std::size_t i = 0; i + 1 < player::kStoredOrder.size(); ++i) {
    const int frame = player::kStoredOrder[i];
    std::size_t end = player::kFrameOffsets[frame];
    for (const Row& row : Rows(end, player::GeometryOf(frame)->height)) end += 2 + row.runs;
    if (frame == 25) {
      const auto extra = Rows(end, 2);
      EXPECT_EQ(extra[0].pixels, 19);
      EXPECT_EQ(extra[1].pixels, 19);
      end += 4 + extra[0].runs + extra[1].runs;
    }
    EXPECT_EQ(end, player::kFrameOffsets[player::kStoredOrder[i + 1]]) << "after frame " << frame;
  }
  EXPECT_EQ(player::kFrameOffsets[58], player::kFrameOffsets[54]);
}

// An asset whose pictures have the byte lengths of the original one gives
// its offsets: each picture is its rows of one run each but the last,
// which takes what is left of the picture's bytes.
TEST(Pictures, OffsetsWalkedFromAnAssetOfTheOriginalLengths) {
  struct Length {
    int frame, offset, bytes;
  };
  const std::vector<Length> lengths = {
      {1, 1, 453},       {2, 454, 337},     {3, 791, 337},     {4, 1128, 249},
      {5, 1377, 249},    {6, 1626, 246},    {7, 1872, 246},    {8, 2118, 212},
      {9, 2330, 212},    {10, 2542, 187},   {11, 2729, 187},   {12, 2916, 167},
      {13, 3083, 167},   {23, 3250, 2050},  {18, 5300, 1058},  {19, 6358, 1155},
      {20, 7513, 1107},  {21, 8620, 1149},  {24, 9769, 1118},  {25, 10887, 182 + 8},
      {26, 11077, 2987}, {27, 14064, 2040}, {28, 16104, 1571}, {29, 17675, 581},
      {30, 18256, 151},  {31, 18407, 160},  {32, 18567, 160},  {33, 18727, 168},
      {34, 18895, 146},  {35, 19041, 472},  {36, 19513, 464},  {37, 19977, 464},
      {38, 20441, 465},  {39, 20906, 465},  {40, 21371, 469},  {41, 21840, 469},
      {42, 22309, 662},  {43, 22971, 136},  {44, 23107, 257},  {45, 23364, 182},
      {46, 23546, 2050}, {47, 25596, 2050}, {48, 27646, 505},  {49, 28151, 503},
      {50, 28654, 500},  {51, 29154, 516},  {52, 29670, 528},  {53, 30198, 495},
      {54, 30693, 2095}, {55, 32788, 847},  {56, 33635, 862},  {59, 34497, 2722},
      {60, 37219, 545},  {61, 37764, 534},  {62, 38298, 488},  {63, 38786, 553},
      {64, 39339, 290},  {70, 39629, 276},  {71, 39905, 290},  {72, 40195, 284},
      {73, 40479, 818},  {74, 41297, 804},  {75, 42101, 815}};
  std::vector<std::uint8_t> asset = {255};
  for (const Length& length : lengths) {
    ASSERT_EQ(asset.size(), static_cast<std::size_t>(length.offset)) << length.frame;
    int rows = player::GeometryOf(length.frame)->height + (length.frame == 25 ? 2 : 0);
    int left = length.bytes;
    for (int row = 0; row < rows; ++row) {
      const int runs = row + 1 < rows ? 1 : left - 2;
      asset.push_back(static_cast<std::uint8_t>(runs >> 8));
      asset.push_back(static_cast<std::uint8_t>(runs));
      asset.insert(asset.end(), runs, 0);
      left -= 2 + runs;
    }
  }
  EXPECT_EQ(asset.size(), 42916u);  // frame 75 ends with offset 42,915
  asset.resize(60672, 0);
  const auto offsets = player::ComputeOffsets(asset);
  ASSERT_TRUE(offsets.has_value());
  for (const Length& length : lengths) EXPECT_EQ((*offsets)[length.frame], length.offset);
  EXPECT_EQ((*offsets)[58], 30693);
  // An asset whose rows run past the block has no offsets.
  std::vector<std::uint8_t> broken(60672, 0xFF);
  broken[0] = 255;
  EXPECT_FALSE(player::ComputeOffsets(broken).has_value());
}

}  // namespace
