// Shared fixtures for the tests: a temporary working folder and file helpers.
#pragma once

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "formats/driver_file.h"
#include "formats/palette.h"
#include "host/scripted/scripted_host.h"

namespace kit {

using Bytes = std::vector<std::uint8_t>;

// Makes a fresh folder the current directory for the life of the object.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dostest-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempFolder() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_, previous_;
};

inline void WriteFile(const std::filesystem::path& name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::filesystem::path& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteDriverFile(const std::filesystem::path& folder = ".") {
  WriteFile(folder / formats::driver::kDriverFileName,
            formats::driver::MakeDriverFile(formats::palette::kStandardPalette));
}

// GLYADELO's usage text as a UTF-8 terminal shows it.
inline const std::string kGlyadeloUsage =
    "\r\n"
    " ДАННАЯ УТИЛИТА ВЫВОДИТ ФАЙЛ ФОРМАТА  .BMN НА ЭКРАН. В ТЕКУЩЕМ КАТАЛОГЕ\r\n"
    " ДОЛЖЕН НАХОДИТЬСЯ ДРАЙВЕР EGAVGA.BGI <СКОПИРУЙТЕ ЕГО ИЗ ИГРЫ>. ПАРАМЕТРЫ\r\n"
    " КОМАНДНОЙ СТРОКИ: GLYADELO  ИМЯ ФАЙЛА КАРТИНКИ .\r\n"
    " НАПРИМЕР:   GLYADELO SCHWAINE.BMN\r\n"
    "\r\n"
    " УТИЛИТА РАБОТАЕТ И С ДРУГИМИ .BM? ,НО НЕ .BMP\r\n";

// Key strings as C escapes, for test names and messages.
inline std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char code[8];
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(code, sizeof code, "\\x%02X", c);
      out += code;
    }
  }
  return out;
}

// "Runtime error 002 at 0000:002A." and a line end, for the given code.
inline bool IsRuntimeErrorReport(const std::string& text, int code) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "Runtime error %03d at ", code);
  const std::string start = prefix;
  if (text.size() != start.size() + 12 || text.compare(0, start.size(), start) != 0) return false;
  const std::string location = text.substr(start.size());
  for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) {
    if (!std::isxdigit(static_cast<unsigned char>(location[i])) || std::islower(location[i])) {
      return false;
    }
  }
  return location[4] == ':' && location.substr(9) == ".\r\n";
}

// Runs a piece of program code as a whole program on the scripted host.
inline int RunScripted(host::ScriptedHost& host, const std::function<void()>& program,
                       std::vector<std::string> args = {"TEST"}) {
  return dos::RunProgram(host, "TEST", std::move(args), program);
}

}  // namespace kit
