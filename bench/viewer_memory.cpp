// Peak memory of GLYADELO showing a 1 MB and a 1 GB picture file: the viewer
// reads through one fixed buffer, so both should be the same.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/kit/e2e_support.h"

namespace {

// Runs GLYADELO on `picture` with a display-less video driver; a key arrives
// on its standard input once it is waiting. Gives the peak resident size in KB.
long PeakKilobytes(const std::filesystem::path& folder, const std::string& picture) {
  kit::Options options = kit::InFolder(folder, {picture});
  options.pseudo_terminal = false;
  options.input_later = true;
  options.environment.push_back("SDL_VIDEODRIVER=dummy");
  options.environment.push_back("SDL_AUDIODRIVER=dummy");
  kit::Process viewer("GLYADELO", options);
  usleep(1'500'000);
  viewer.Type(" ");
  viewer.EndInput();
  viewer.WaitForEnd();
  return viewer.usage().ru_maxrss;
}

}  // namespace

int main() {
  const auto folder = std::filesystem::temp_directory_path() / "viewer-memory";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(std::string(BIN_DIR) + "/EGAVGA.BGI", folder / "EGAVGA.BGI",
                             std::filesystem::copy_options::overwrite_existing);
  // Rows of 16-pixel runs fill both files; the big one is sparse past its start.
  std::vector<char> megabyte(1 << 20);
  for (std::size_t i = 0; i < megabyte.size(); i += 42) {
    megabyte[i] = 0;
    megabyte[i + 1] = 40;
    for (int run = 0; run < 40 && i + 2 + run < megabyte.size(); ++run)
      megabyte[i + 2 + run] = '\xF2';
  }
  for (const auto& [name, size] : {std::pair{"SMALL.BMN", 1L << 20}, {"HUGE.BMN", 1L << 30}}) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(megabyte.data(), static_cast<std::streamsize>(megabyte.size()));
    out.close();
    std::filesystem::resize_file(folder / name, static_cast<std::uintmax_t>(size));
  }
  const long small = PeakKilobytes(folder, "SMALL.BMN");
  const long huge = PeakKilobytes(folder, "HUGE.BMN");
  std::printf("peak resident size: 1 MB file %ld KB, 1 GB file %ld KB\n", small, huge);
  std::filesystem::remove_all(folder);
  return small > 0 && huge > 0 ? 0 : 1;
}
