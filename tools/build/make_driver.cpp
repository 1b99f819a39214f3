// Writes this port's display driver file EGAVGA.BGI (the path is the argument).
#include <cstdio>
#include <fstream>

#include "formats/driver_file.h"
#include "formats/palette.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_driver OUTPUT\n");
    return 2;
  }
  const auto bytes = formats::driver::MakeDriverFile(formats::palette::kStandardPalette);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
