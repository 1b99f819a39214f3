// The nine programs by name, for a host that starts one by its name: the
// page, and the native runs its tests compare with.
#pragma once

#include <string_view>

#include "fixed_converter.h"
#include "glyadelo.h"
#include "kolobrod.h"
#include "patchers.h"
#include "pereliva.h"

namespace programs {

struct ProgramEntry {
  std::string_view name;
  void (*run)();
};

inline constexpr ProgramEntry kProgramEntries[] = {
    {"KOLOBROD", player::Kolobrod},
    {"GLYADELO", viewer::Glyadelo},
    {"PERELIVA", convert::Pereliva},
    {"RASTRON1", [] { convert::FixedConverter(convert::kRastron1); }},
    {"RASTRON3", [] { convert::FixedConverter(convert::kRastron3); }},
    {"ITDPATCH", patchers::Itdpatch},
    {"KB2PATCH", patchers::Kb2patch},
    {"DSGPATCH", patchers::Dsgpatch},
    {"DSGQUICK", patchers::Dsgquick},
};

// The program called `name`, or nullptr.
inline const ProgramEntry* FindProgram(std::string_view name) {
  for (const ProgramEntry& entry : kProgramEntries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace programs
