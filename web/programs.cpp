// The nine programs in one module for the page: the page starts one by its
// name, with the words typed after it.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "browser_host.h"
#include "fixed_converter.h"
#include "glyadelo.h"
#include "kolobrod.h"
#include "patchers.h"
#include "pereliva.h"

namespace {

struct Program {
  std::string_view name;
  std::function<void()> run;
};

const Program kPrograms[] = {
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

}  // namespace

// argv[1] names the program; it sees itself as argv[0], then its words.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  for (const Program& program : kPrograms) {
    if (program.name != argv[1]) continue;
    return host::RunInBrowser(argv[1], std::vector<std::string>(argv + 1, argv + argc),
                              program.run);
  }
  return 2;
}
