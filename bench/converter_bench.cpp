// PERELIVA's conversion path (the dialogue answered, then the whole file
// converted) on 8000 x 8000 BMP files, side by side with ImageMagick writing an
// RLE-compressed BMP from the same file with its stock settings.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "bmp_generator.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSide = 8000;
constexpr char kImageMagick[] = "/usr/bin/convert-im6.q16";

struct Run {
  double seconds = 0;
  long peak_kilobytes = 0;             // the whole process's peak
  long conversion_peak_kilobytes = 0;  // the peak when the conversion had ended
  bool ok = false;
};

// The process's peak resident size so far, from /proc.
long PeakSoFar(pid_t process) {
  FILE* status = std::fopen(("/proc/" + std::to_string(process) + "/status").c_str(), "r");
  if (status == nullptr) return 0;
  char line[256];
  long kilobytes = 0;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kilobytes) == 1) break;
  }
  std::fclose(status);
  return kilobytes;
}

// Runs PERELIVA, answering each question once it is asked; the time runs
// from the last answer to the closing line.
Run Pereliva(const std::filesystem::path& folder, const std::string& picture) {
  int keys[2], screen[2];
  if (pipe(keys) != 0 || pipe(screen) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(keys[0], STDIN_FILENO);
    dup2(screen[1], STDOUT_FILENO);
    close(keys[1]);
    close(screen[0]);
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("LANG", "C.UTF-8", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string path = std::string(BIN_DIR) + "/PERELIVA";
    execl(path.c_str(), path.c_str(), picture.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(keys[0]);
  close(screen[1]);
  std::string shown;
  const auto wait_for = [&](const std::string& text) {
    char bytes[4096];
    while (shown.find(text) == std::string::npos) {
      const ssize_t got = read(screen[0], bytes, sizeof bytes);
      if (got <= 0) return false;
      shown.append(bytes, static_cast<std::size_t>(got));
    }
    return true;
  };
  const auto answer = [&](const std::string& prompt, const std::string& typed) {
    if (!wait_for(prompt)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a person is slower
    return write(keys[1], typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
  };
  Run run;
  const std::string size = std::to_string(kSide) + "\n";
  bool answered = answer("3 - НЕТ", "1") && answer("ПО ГОРИЗОНТАЛИ\n\n", size) &&
                  answer("ПО ВЕРТИКАЛИ\n\n", size) && answer("= 1 ДЫРА)\n\n", "0\n") &&
                  answer("ЕСЛИ ИСПОЛЬЗУЕТСЯ.\n\n", "1");
  const auto start = Clock::now();
  if (answered && wait_for("ГОТОВО.")) {
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.conversion_peak_kilobytes = PeakSoFar(child);
    run.ok = true;
  }
  close(keys[1]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  close(screen[0]);
  run.peak_kilobytes = usage.ru_maxrss;
  run.ok = run.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

Run ImageMagick(const std::filesystem::path& folder, const std::string& picture) {
  Run run;
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    execl(kImageMagick, kImageMagick, picture.c_str(), "-compress", "RLE", "magick-out.bmp",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.peak_kilobytes = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// The fastest of a few runs, with the peaks of the last.
template <typename Runner>
Run Best(Runner runner, int runs) {
  Run best;
  for (int i = 0; i < runs; ++i) {
    const Run run = runner();
    if (!run.ok) return run;
    if (!best.ok || run.seconds < best.seconds) best = run;
    best.peak_kilobytes = run.peak_kilobytes;
    best.conversion_peak_kilobytes = run.conversion_peak_kilobytes;
  }
  return best;
}

}  // namespace

int main() {
  const auto folder = std::filesystem::temp_directory_path() / "converter-bench";
  std::filesystem::create_directories(folder);
  const bool have_image_magick = std::filesystem::exists(kImageMagick);
  std::printf("%-11s %8s | %11s %9s %16s %15s | %12s %6s\n", "picture", "input", "PERELIVA", "rate",
              "peak converting", "peak with tone", "ImageMagick", "ratio");
  int failures = 0;
  for (const auto& [name, content] : {std::pair{"REAL.BMP", bench::Content::kRealistic},
                                      {"RANDOM.BMP", bench::Content::kRandom}}) {
    const auto path = folder / name;
    if (!std::filesystem::exists(path)) bench::WriteBmp(path, kSide, kSide, content);
    const double megabytes = std::filesystem::file_size(path) / 1e6;
    const Run ours = Best([&] { return Pereliva(folder, name); }, 3);
    const Run theirs =
        have_image_magick ? Best([&] { return ImageMagick(folder, name); }, 1) : Run{};
    if (!ours.ok) ++failures;
    const double our_rate = megabytes / ours.seconds;
    char their_column[32] = "(not run)", ratio_column[16] = "-";
    if (theirs.ok) {
      const double their_rate = megabytes / theirs.seconds;
      std::snprintf(their_column, sizeof their_column, "%.1f MB/s", their_rate);
      std::snprintf(ratio_column, sizeof ratio_column, "%.0fx", our_rate / their_rate);
    }
    std::printf("%-11s %5.1f MB | %8.1f ms %4.0f MB/s %13.1f MB %12.1f MB | %12s %6s\n", name,
                megabytes, ours.seconds * 1e3, our_rate, ours.conversion_peak_kilobytes / 1024.0,
                ours.peak_kilobytes / 1024.0, their_column, ratio_column);
  }
  if (!have_image_magick) std::printf("ImageMagick (%s) is not installed.\n", kImageMagick);
  return failures == 0 ? 0 : 1;
}
