// What each program says of itself to --help and --version: the ordinary
// manners of a command-line tool, beside the DOS programs' own usage texts.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace programs {

struct ProgramInfo {
  std::string_view name;
  std::string_view synopsis;
  std::string_view summary;
  bool asks;  // it asks the user questions
};

// clang-format off
inline constexpr std::array<ProgramInfo, 9> kPrograms = {{
    // name       synopsis                  summary, asks questions
    {"KOLOBROD", "KOLOBROD",               "Plays the cartoon of the runaway bun, then waits for a key.", false},
    {"GLYADELO", "GLYADELO PICTURE.BMN",   "Shows a row-RLE picture (.BMN, .BMX, .BMF) until a key is pressed.", false},
    {"PERELIVA", "PERELIVA PICTURE.BMP",   "Converts a 16-colour BMP of any size to .BMN after a short dialogue.", true},
    {"RASTRON1", "RASTRON1 PICTURE.BMP",   "Converts a 256 x 400, 16-colour BMP to .BMX.", false},
    {"RASTRON3", "RASTRON3 PICTURE.BMP",   "Converts a 384 x 120, 16-colour BMP to .BMF.", false},
    {"ITDPATCH", "ITDPATCH",               "Patches an Alone in the Dark 3 save (SAVE0.ITD to SAVE9.ITD) in place.", true},
    {"KB2PATCH", "KB2PATCH",               "Patches the King's Bounty 2 save KB2.DAT in place.", true},
    {"DSGPATCH", "DSGPATCH",               "Writes prepared resources into a Doom save (doomsav0.dsg to doomsav5.dsg).", true},
    {"DSGQUICK", "DSGQUICK",               "Writes one prepared block into a Doom save, reading its answer from standard input.", true},
}};
// clang-format on

// What --version prints, as GNU tools print it.
inline std::string VersionText(std::string_view name, std::string_view version) {
  return std::string(name) + " (bmn-tools) " + std::string(version) +
         "\n"
         "Copyright (C) 2026 bmn-tools maintainers\n"
         "License MIT: <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

// The last lines of --help: where to report bugs.
inline constexpr std::string_view kReportBugs =
    "\nReport bugs to: <maintainers@users.noreply.c-seed-d1b80bea.example>\n"
    "bmn-tools home page: <https://c-seed-d1b80bea.example/bmn-tools>\n";

}  // namespace programs
