// The nine programs in one module for the page: the page starts one by its
// name, with the words typed after it.
#include <string>
#include <vector>

#include "browser_host.h"
#include "program_table.h"

// argv[1] names the program; it sees itself as argv[0], then its words.
int main(int argc, char** argv) {
  const programs::ProgramEntry* program = argc < 2 ? nullptr : programs::FindProgram(argv[1]);
  if (program == nullptr) return 2;
  return host::RunInBrowser(argv[1], std::vector<std::string>(argv + 1, argv + argc), program->run);
}
