// The programs: one table, read by the native main (built once per row),
// the page, the page's native comparisons and the tests. The build's list
// of them (programs/names.txt, given as PROGRAM_NAMES) names the same
// programs in the same order, which is checked below.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "convert/fixed_converter.h"
#include "convert/pereliva.h"
#include "patchers/patchers.h"
#include "player/kolobrod.h"
#include "viewer/glyadelo.h"

namespace programs {

struct Program {
  std::string_view name;
  void (*entry)();
  std::string_view synopsis;
  std::string_view summary;
  bool asks;  // it asks the user questions
};

// How many programs the build's list names.
constexpr std::size_t CountNames(std::string_view names) {
  return names.empty() ? 0
                       : 1 + static_cast<std::size_t>(std::count(names.begin(), names.end(), ' '));
}
inline constexpr std::string_view kBuildsNames = PROGRAM_NAMES;

// clang-format off
inline constexpr std::array<Program, CountNames(kBuildsNames)> kPrograms = {{
    // name      entry                                                   synopsis                summary, asks questions
    {"KOLOBROD", player::Kolobrod,                                       "KOLOBROD",             "Plays the cartoon of the runaway bun, then waits for a key.", false},
    {"GLYADELO", viewer::Glyadelo,                                       "GLYADELO PICTURE.BMN", "Shows a row-RLE picture (.BMN, .BMX, .BMF) until a key is pressed.", false},
    {"PERELIVA", convert::Pereliva,                                      "PERELIVA PICTURE.BMP", "Converts a 16-colour BMP of any size to .BMN after a short dialogue.", true},
    {"RASTRON1", [] { convert::FixedConverter(convert::kRastron1); },    "RASTRON1 PICTURE.BMP", "Converts a 256 x 400, 16-colour BMP to .BMX.", false},
    {"RASTRON3", [] { convert::FixedConverter(convert::kRastron3); },    "RASTRON3 PICTURE.BMP", "Converts a 384 x 120, 16-colour BMP to .BMF.", false},
    {"ITDPATCH", patchers::Itdpatch,                                     "ITDPATCH",             "Patches an Alone in the Dark 3 save (SAVE0.ITD to SAVE9.ITD) in place.", true},
    {"KB2PATCH", patchers::Kb2patch,                                     "KB2PATCH",             "Patches the King's Bounty 2 save KB2.DAT in place.", true},
    {"DSGPATCH", patchers::Dsgpatch,                                     "DSGPATCH",             "Writes prepared resources into a Doom save (doomsav0.dsg to doomsav5.dsg).", true},
    {"DSGQUICK", patchers::Dsgquick,                                     "DSGQUICK",             "Writes one prepared block into a Doom save, reading its answer from standard input.", true},
}};
// clang-format on

constexpr bool TableIsTheBuildsList() {
  std::string_view rest = kBuildsNames;
  for (const Program& program : kPrograms) {
    const std::size_t space = rest.find(' ');
    if (rest.substr(0, space) != program.name) return false;
    rest = space == std::string_view::npos ? "" : rest.substr(space + 1);
  }
  return rest.empty();
}
static_assert(TableIsTheBuildsList(),
              "programs/names.txt and the table name the same programs in the same order");

// The program called `name`, or nullptr.
constexpr const Program* Find(std::string_view name) {
  for (const Program& program : kPrograms) {
    if (program.name == name) return &program;
  }
  return nullptr;
}

}  // namespace programs
