// The nine programs in one module for the page: the page starts one by its
// name, with the words typed after it, and reads the table of programs.
#include <emscripten.h>

#include <string>
#include <vector>

#include "dos/dos.h"
#include "host/browser/browser_host.h"
#include "programs/table.h"

// The table as the page lists it: a line per program, its name, synopsis
// and summary separated by tabs.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ProgramTable() {
  static const std::string table = [] {
    std::string lines;
    for (const programs::Program& program : programs::kPrograms) {
      lines += std::string(program.name) + "\t" + std::string(program.synopsis) + "\t" +
               std::string(program.summary) + "\n";
    }
    return lines;
  }();
  return table.c_str();
}

// argv[1] names the program; it sees itself as argv[0], then its words.
int main(int argc, char** argv) {
  const programs::Program* program = argc < 2 ? nullptr : programs::Find(argv[1]);
  if (program == nullptr) return 2;
  int code = 0;
  {
    const auto host = host::MakeBrowserHost();
    code = dos::RunProgram(*host, argv[1], std::vector<std::string>(argv + 1, argv + argc),
                           program->entry);
  }
  host::TellPageExited(code);
  return code;
}
