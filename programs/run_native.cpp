// A program of the table as a process on the native host.
#include "programs/run_native.h"

#include <cstdio>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "host/native/native_host.h"
#include "programs/about_texts.h"

namespace programs {
namespace {

// "--help" and "--version" as the only word: a modern tool's manners. A file
// of that name can still be given as "./--help".
bool AnswerModernOption(const Program& program, int argc, char** argv) {
  if (argc != 2) return false;
  const std::string_view option = argv[1];
  if (option != "--help" && option != "--version") return false;
  std::string text;
  if (option == "--version") {
    text = VersionText(program.name, BMN_TOOLS_VERSION);
  } else {
    const bool takes_a_word = program.synopsis.find(' ') != std::string_view::npos;
    text = "Usage: " + std::string(program.synopsis) + "\n" + std::string(program.summary) + "\n" +
           (takes_a_word   ? "Run without a word for its own usage text."
            : program.asks ? "Run without options; it asks its questions itself."
                           : "It takes no options.") +
           "\nSee man " + std::string(program.name) + " for its " +
           (program.asks ? "questions, keys" : "keys") + ", files and exit codes.\n" +
           std::string(kReportBugs);
  }
  std::fputs(text.c_str(), stdout);
  return true;
}

}  // namespace

int RunNative(const Program& program, int argc, char** argv) {
  host::PrepareProcess();
  if (AnswerModernOption(program, argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
  int code = 0;
  int signal_number = 0;
  {
    const auto host = host::MakeNativeHost();
    code = dos::RunProgram(*host, program.name, std::vector<std::string>(argv, argv + argc),
                           program.entry);
    signal_number = host->TerminationSignal();
  }  // the terminal is restored here
  if (signal_number != 0) host::EndBySignal(signal_number);
  return code;
}

}  // namespace programs
