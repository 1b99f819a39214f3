// The cartoon's two tables typed a second time, as the show's description
// gives them, apart from the player's own: the frame catalogue and the
// script. The tests compare the player's tables with these entry by entry,
// and work out from these alone what the show draws, sounds and waits.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host.h"
#include "player/image_store.h"

namespace kit::cartoon {

inline constexpr int kMovable = -1;  // placed by the caller
inline constexpr int kNone = 300;    // no cut-off colour
inline constexpr int kYellow = 14;

struct CatalogueRow {
  int frame;
  int original_offset;  // where the first asset kept it: the order of the pictures
  int height, width;
  int x, y;  // left edge and bottom line
  int cut_off;
  int rows_with_runs, first_line, last_line;  // lines for fixed frames, rows for movable ones
};

// clang-format off
inline constexpr std::array<CatalogueRow, 64> kCatalogue = {{
    // frame offset height width x       y      cut-off rows  lines
    {  1,     1,  50,  60, kMovable, kMovable,   kNone,  50,   0,  49},
    {  2,   454,  26,  23, kMovable, kMovable, kYellow,  26,   0,  25},
    {  3,   791,  26,  23, kMovable, kMovable, kYellow,  26,   0,  25},
    {  4,  1128,  26,  23, kMovable, kMovable, kYellow,  26,   0,  25},
    {  5,  1377,  26,  23, kMovable, kMovable, kYellow,  26,   0,  25},
    {  6,  1626,  26,  23, kMovable, kMovable, kYellow,  26,   0,  25},
    {  7,  1872,  26,  23, kMovable, kMovable, kYellow,  26,   0,  25},
    {  8,  2118,  26,  23, kMovable, kMovable, kYellow,  26,   0,  25},
    {  9,  2330,  26,  23, kMovable, kMovable, kYellow,  26,   0,  25},
    { 10,  2542,  26,  23, kMovable, kMovable, kYellow,  26,   0,  25},
    { 11,  2729,  26,  23, kMovable, kMovable, kYellow,  26,   0,  25},
    { 12,  2916,  26,  23, kMovable, kMovable, kYellow,  26,   0,  25},
    { 13,  3083,  26,  23, kMovable, kMovable, kYellow,  26,   0,  25},
    { 18,  5300, 140, 113,      527,      479,   kNone,  49, 389, 437},
    { 19,  6358, 140, 113,      527,      479,   kNone,  52, 386, 437},
    { 20,  7513, 140, 113,      527,      479,   kNone,  49, 391, 439},
    { 21,  8620, 140, 113,      527,      479,   kNone,  53, 388, 440},
    { 23,  3250, 140, 113,      527,      479,   kNone, 140, 340, 479},
    { 24,  9769, 140, 113,      527,      479,   kNone,  52, 386, 437},
    { 25, 10887,  39,  19,      621,      423,   kNone,  39, 385, 423},
    { 26, 11077, 150, 113,      527,      149,   kNone, 150,   0, 149},
    { 27, 14064, 150, 113,      527,      149,   kNone,  60,   0,  59},
    { 28, 16104, 150, 113,      527,      149,   kNone,  60,   0,  59},
    { 29, 17675, 150,  73,      527,      149,   kNone,  24,  45,  68},
    { 30, 18256,  18,  48,      557,       87,   kNone,  18,  70,  87},
    { 31, 18407,  18,  48,      557,       87,   kNone,  18,  70,  87},
    { 32, 18567,  18,  48,      557,       87,   kNone,  18,  70,  87},
    { 33, 18727,  18,  48,      557,       87,   kNone,  18,  70,  87},
    { 34, 18895,  18,  48,      557,       87,   kNone,  18,  70,  87},
    { 35, 19041,  51,  87,      527,      149,   kNone,  30, 109, 138},
    { 36, 19513,  51,  87,      527,      149,   kNone,  29, 109, 137},
    { 37, 19977,  51,  87,      527,      149,   kNone,  29, 109, 137},
    { 38, 20441,  51,  87,      527,      149,   kNone,  29, 109, 137},
    { 39, 20906,  51,  87,      527,      149,   kNone,  29, 109, 137},
    { 40, 21371,  51,  87,      527,      149,   kNone,  29, 109, 137},
    { 41, 21840,  51,  87,      527,      149,   kNone,  29, 109, 137},
    { 42, 22309,  51,  87,      527,      149,   kNone,  51,  99, 149},
    { 43, 22971,  18,  48,      557,       87,   kNone,  18,  70,  87},
    { 44, 23107,  26,  23, kMovable, kMovable, kYellow,  26,   0,  25},
    { 45, 23364,  26,  23, kMovable, kMovable, kYellow,  26,   0,  25},
    { 46, 23546, 140, 113,      527,      479,   kNone, 140, 340, 479},
    { 47, 25596, 140, 113,      527,      479,   kNone, 140, 340, 479},
    { 48, 27646, 140,  39,      527,      479,   kNone,  37, 381, 417},
    { 49, 28151, 140,  39,      527,      479,   kNone,  37, 381, 417},
    { 50, 28654, 140,  39,      527,      479,   kNone,  37, 381, 417},
    { 51, 29154, 140,  39,      527,      479,   kNone,  37, 381, 417},
    { 52, 29670, 140,  39,      527,      479,   kNone,  37, 381, 417},
    { 53, 30198, 140,  39,      527,      479,   kNone,  37, 381, 417},
    { 54, 30693, 150, 113,      527,      149,   kNone, 150,   0, 149},
    { 55, 32788,  54, 113,      527,      149,   kNone,  54,  96, 149},
    { 56, 33635,  54, 113,      527,      149,   kNone,  54,  96, 149},
    { 58, 30693,  54, 113,      527,      149,   kNone,  54,  96, 149},
    { 59, 34497, 150, 113,      527,      149,   kNone, 150,   0, 149},
    { 60, 37219,  94,  89,      527,      149,   kNone,  26,  56,  81},
    { 61, 37764,  94,  89,      527,      149,   kNone,  26,  56,  81},
    { 62, 38298,  94,  89,      527,      149,   kNone,  26,  56,  81},
    { 63, 38786,  94,  89,      527,      149,   kNone,  27,  56,  82},
    { 64, 39339,  65,  91,      527,      149,   kNone,  13,  85,  97},
    { 70, 39629,  65,  91,      527,      149,   kNone,  13,  85,  97},
    { 71, 39905,  65,  91,      527,      149,   kNone,  13,  85,  97},
    { 72, 40195,  65,  91,      527,      149,   kNone,  13,  85,  97},
    { 73, 40479,  40, 113,      527,       39,   kNone,  40,   0,  39},
    { 74, 41297,  40, 113,      527,       39,   kNone,  40,   0,  39},
    { 75, 42101,  40, 113,      527,       39,   kNone,  40,   0,  39},
}};
// clang-format on

inline constexpr std::array<int, 11> kFramesWithoutEntry = {14, 15, 16, 17, 22, 57,
                                                            65, 66, 67, 68, 69};
// Frame 25's picture is followed by two more stored rows that it does not draw.
inline constexpr int kStoredRowsAfter25 = 2;
// Frame 60 first draws a black line from (608, 82) to (613, 82).
inline constexpr int kBlackLineFrame = 60, kBlackLineY = 82, kBlackLineLeft = 608,
                     kBlackLineRight = 613;

inline const CatalogueRow* Find(int frame) {
  for (const CatalogueRow& row : kCatalogue) {
    if (row.frame == frame) return &row;
  }
  return nullptr;
}

// The script: a range of steps shows consecutive frames, each at its place
// (none for fixed frames), each followed by the same actions.
struct ScriptRow {
  int first_step, last_step, first_frame;
  std::vector<std::pair<int, int>> places;
  std::string_view then;  // "wait N", "tone N Hz on", "tone off", joined by ", "; "-" for none
};

// clang-format off
inline const std::vector<ScriptRow> kScriptRows = {
    { 1,  1,  1, {{500, 400}}, "-"},
    { 2,  2,  2, {{300, 90}}, "-"},
    { 3,  3,  3, {{30, 90}}, "-"},
    { 4,  4,  4, {{100, 90}}, "-"},
    { 5,  5,  5, {{140, 90}}, "-"},
    { 6,  6,  6, {{100, 190}}, "-"},
    { 7,  7,  7, {{140, 190}}, "-"},
    { 8,  8,  8, {{40, 390}}, "-"},
    { 9, 13,  9, {{70, 390}, {100, 390}, {130, 390}, {160, 390}, {190, 390}}, "wait 70"},
    {14, 14,  7, {{536, 398}}, "wait 70"},
    {15, 15, 12, {{502, 378}}, "wait 1000"},
    {16, 16, 23, {}, "wait 200"},
    {17, 17, 25, {}, "wait 180"},
    {18, 18, 18, {}, "wait 200"},
    {19, 19, 24, {}, "wait 200"},
    {20, 20, 19, {}, "wait 200"},
    {21, 21, 20, {}, "tone 30 Hz on, wait 20, tone off, wait 200"},
    {22, 22, 21, {}, "tone 80 Hz on, wait 200"},
    {23, 23, 20, {}, "tone 40 Hz on, wait 200"},
    {24, 24, 21, {}, "tone 80 Hz on, wait 200"},
    {25, 25, 20, {}, "tone 40 Hz on, wait 200"},
    {26, 26, 21, {}, "tone 80 Hz on, wait 200"},
    {27, 27, 20, {}, "tone off, wait 200"},
    {28, 28, 19, {}, "wait 200"},
    {29, 29, 24, {}, "wait 200"},
    {30, 30, 18, {}, "wait 200"},
    {31, 31, 25, {}, "wait 200"},
    {32, 32, 23, {}, "wait 200"},
    {33, 33, 26, {}, "wait 200"},
    {34, 34, 27, {}, "wait 200"},
    {35, 35, 26, {}, "wait 200"},
    {36, 36, 28, {}, "wait 200"},
    {37, 37, 29, {}, "wait 400"},
    {38, 38, 28, {}, "wait 40"},
    {39, 39, 26, {}, "wait 40"},
    {40, 40, 27, {}, "wait 40"},
    {41, 41, 28, {}, "wait 40"},
    {42, 42, 27, {}, "wait 40"},
    {43, 43, 28, {}, "wait 20"},
    {44, 44, 26, {}, "wait 200"},
    {45, 49, 30, {}, "wait 200"},
    {50, 50, 28, {}, "tone 100 Hz on, wait 200"},
    {51, 57, 35, {}, "wait 200"},
    {58, 58, 40, {}, "wait 200"},
    {59, 59, 42, {}, "tone off, wait 200"},
    {60, 60, 43, {}, "-"},
    {61, 61, 44, {{30, 90}}, "-"},
    {62, 62, 44, {{30, 130}}, "-"},
    {63, 63, 44, {{100, 90}}, "wait 1000"},
    {64, 64, 45, {{300, 90}}, "-"},
    {65, 65, 45, {{300, 370}}, "wait 1000"},
    {66, 66, 45, {{190, 390}}, "wait 1000"},
    {67, 77, 46, {}, "wait 1000"},
    {78, 78, 55, {}, "wait 1000"},
    {79, 84, 58, {}, "wait 1000"},
    {85, 85, 64, {}, "wait 500"},
    {86, 86, 70, {}, "wait 500"},
    {87, 87, 71, {}, "wait 500"},
    {88, 91, 72, {}, "wait 500, tone 200 Hz on, wait 40, tone off"},
    {92, 92, 73, {}, "wait 500"},
};
// clang-format on

struct Action {
  enum { Wait, Tone } what;
  int value;  // milliseconds, or Hz (0: off)
};
struct Step {
  int frame, x, y;  // 0, 0 for fixed frames
  std::vector<Action> then;
};

inline std::vector<Action> ParseActions(std::string_view text) {
  std::vector<Action> actions;
  while (!text.empty() && text != "-") {
    const std::size_t comma = text.find(", ");
    const std::string_view word = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 2);
    if (word.starts_with("wait ")) {
      actions.push_back({Action::Wait, std::stoi(std::string(word.substr(5)))});
    } else if (word == "tone off") {
      actions.push_back({Action::Tone, 0});
    } else {  // "tone N Hz on"
      actions.push_back({Action::Tone, std::stoi(std::string(word.substr(5)))});
    }
  }
  return actions;
}

// The 92 steps, the ranges spelt out.
inline std::vector<Step> Steps() {
  std::vector<Step> steps;
  for (const ScriptRow& row : kScriptRows) {
    for (int step = row.first_step; step <= row.last_step; ++step) {
      const int i = step - row.first_step;
      const auto place = row.places.empty()       ? std::pair{0, 0}
                         : row.places.size() == 1 ? row.places[0]
                                                  : row.places[i];
      steps.push_back({row.first_frame + i, place.first, place.second, ParseActions(row.then)});
    }
  }
  return steps;
}

// Where each frame's first row header lies in the built-in asset, found by
// walking its rows from byte 1 in the order of the pictures; a frame whose
// original offset is another's (58 and 54) shares its picture.
inline std::array<int, 76> Offsets() {
  std::vector<const CatalogueRow*> stored;
  for (const CatalogueRow& row : kCatalogue) stored.push_back(&row);
  std::sort(stored.begin(), stored.end(), [](const CatalogueRow* a, const CatalogueRow* b) {
    return a->original_offset < b->original_offset;
  });
  std::array<int, 76> offsets{};
  std::size_t at = 1;
  int last_original = -1, last_offset = 0;
  for (const CatalogueRow* row : stored) {
    if (row->original_offset == last_original) {
      offsets[row->frame] = last_offset;
      continue;
    }
    last_original = row->original_offset;
    last_offset = offsets[row->frame] = static_cast<int>(at);
    const int rows = row->height + (row->frame == 25 ? kStoredRowsAfter25 : 0);
    for (int r = 0; r < rows && at + 1 < player::kImageStore.size(); ++r) {
      at += 2 + (player::kImageStore[at] * 256 + player::kImageStore[at + 1]);
    }
  }
  return offsets;
}

// Draws `frame` at (x, y) (its own place when fixed) from the built-in
// asset at `offset`, as the catalogue says: rows bottom first, each row's
// runs from the left edge, the cut-off colour left out, frame 60's black
// line first.
inline void Draw(host::ScreenPixels& screen, int frame, int offset, int x, int y) {
  const CatalogueRow& row = *Find(frame);
  if (frame == kBlackLineFrame) {
    for (int i = kBlackLineLeft; i <= kBlackLineRight; ++i) screen[kBlackLineY * 640 + i] = 0;
  }
  const int left = row.x == kMovable ? x : row.x, bottom = row.x == kMovable ? y : row.y;
  std::size_t at = offset;
  for (int r = 0; r < row.height && bottom - r >= 0; ++r) {
    const int runs = player::kImageStore[at] * 256 + player::kImageStore[at + 1];
    at += 2;
    for (int run = 0, column = left; run < runs; ++run, ++at) {
      const int colour = player::kImageStore[at] & 15, length = (player::kImageStore[at] >> 4) + 1;
      for (int p = 0; p < length; ++p, ++column) {
        if (colour != row.cut_off && column >= 0 && column < 640 && bottom - r < 480)
          screen[(bottom - r) * 640 + column] = static_cast<std::uint8_t>(colour);
      }
    }
  }
}

// The screen the show leaves: every step drawn in turn.
inline host::ScreenPixels ScreenAfterTheShow() {
  host::ScreenPixels screen{};
  const auto offsets = Offsets();
  for (const Step& step : Steps()) Draw(screen, step.frame, offsets[step.frame], step.x, step.y);
  return screen;
}

}  // namespace kit::cartoon
