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

namespace {

// Runs GLYADELO on `picture` with a display-less video driver; a key arrives
// on its standard input once it is waiting. Gives the peak resident size in KB.
long PeakKilobytes(const std::filesystem::path& folder, const std::string& picture) {
  int keys[2];
  if (pipe(keys) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(keys[0], STDIN_FILENO);
    close(keys[1]);
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string path = std::string(BIN_DIR) + "/GLYADELO";
    execl(path.c_str(), path.c_str(), picture.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(keys[0]);
  usleep(1'500'000);
  [[maybe_unused]] auto ignored = write(keys[1], " ", 1);
  close(keys[1]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return usage.ru_maxrss;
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
