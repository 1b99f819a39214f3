// What the page's tests compare with: one program run natively on the
// scripted host, in a folder of its input files, with keys at their moments.
//
//   expect_case FOLDER KEYS_FILE PROGRAM [WORDS...]
//
// KEYS_FILE has a line per key: its moment in ms, a tab, then "text" and
// UTF-8 text, "bytes" and DOS bytes in hex, or "break". The run leaves in
// FOLDER the files it wrote, and beside FOLDER: FOLDER.exit (the exit code),
// FOLDER.console (the console's text as UTF-8), FOLDER.tones (a line per
// speaker change: ms and Hz) and FOLDER.screen (the last screen shown, one
// colour number per pixel), if the program opened its screen.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "formats/cp866.h"
#include "host/scripted/scripted_host.h"
#include "programs/table.h"

namespace {

bool TypeKeys(host::ScriptedHost& host, const char* keys_file) {
  std::ifstream in(keys_file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::int64_t at_ms = 0;
    std::string kind, value;
    fields >> at_ms >> kind;
    std::getline(fields >> std::ws, value);
    if (kind == "break") {
      host.PressBreak(at_ms * 1000);
    } else if (kind == "text") {
      host.Type(formats::cp866::FromUtf8(value), at_ms * 1000);
    } else if (kind == "bytes") {
      std::string bytes;
      for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16));
      }
      host.Type(bytes, at_ms * 1000);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: expect_case FOLDER KEYS_FILE PROGRAM [WORDS...]\n";
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
  host::ScriptedHost host;
  if (!TypeKeys(host, argv[2])) {
    std::cerr << "expect_case: a key line it cannot read in " << argv[2] << "\n";
    return 2;
  }
  const programs::Program* program = programs::Find(argv[3]);
  if (program == nullptr) {
    std::cerr << "expect_case: no program " << argv[3] << "\n";
    return 2;
  }
  std::filesystem::current_path(folder);
  const int code = dos::RunProgram(host, argv[3], std::vector<std::string>(argv + 3, argv + argc),
                                   program->entry);

  const std::string base = folder.string();
  std::ofstream(base + ".exit") << code << "\n";
  std::ofstream(base + ".console", std::ios::binary) << formats::cp866::ToUtf8(host.console());
  std::ofstream tones(base + ".tones");
  for (const auto& change : host.tones()) {
    char line[64];
    std::snprintf(line, sizeof line, "%.3f %.6f\n", change.micros / 1000.0, change.hz);
    tones << line;
  }
  if (host.screens_shown() > 0) {
    std::ofstream screen(base + ".screen", std::ios::binary);
    screen.write(reinterpret_cast<const char*>(host.shown_screen().data()),
                 static_cast<std::streamsize>(host.shown_screen().size()));
  }
  return 0;
}
