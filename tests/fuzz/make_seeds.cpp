// Pictures to start the picture fuzzers from, each more than one of the
// viewer's 30 KB read blocks: rows of random pixels 256 and 384 wide, as the
// fixed-size converters write them from random BMPs.
//
//   make_seeds FOLDER
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "formats/row_rle.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::mt19937 random(20261224);
  std::uniform_int_distribution<int> colour(0, 15);
  struct Seed {
    int width, height;
    const char* name;
  };
  for (const Seed& seed : {Seed{256, 400, "R1.BMX"}, Seed{384, 120, "R3.BMF"}}) {
    const auto [width, height, name] = seed;
    std::vector<std::uint8_t> file, row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
      for (auto& pixel : row) pixel = static_cast<std::uint8_t>(colour(random));
      formats::rle::AppendRow(file, row);
    }
    std::ofstream(std::string(argv[1]) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
  }
  return 0;
}
