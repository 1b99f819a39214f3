// PERELIVA's conversion of 8000 x 8000 BMP files of each kind of content,
// run in a pseudo-terminal as a person runs it (each question answered once
// it is asked), side by side with ImageMagick writing an RLE-compressed BMP
// from the same file and with `cat` reading it.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/bmp_generator.h"
#include "tests/kit/e2e_support.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSide = 8000;
constexpr int kRuns = 5;
constexpr char kImageMagick[] = "/usr/bin/convert-im6.q16";

struct Run {
  double seconds = 0;
  long peak_kilobytes = 0;  // when the conversion had ended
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

// The time a command takes, from start to exit; standard output goes to
// `output` (in `folder`), or nowhere.
double TimeCommand(const std::filesystem::path& folder, const std::vector<std::string>& words,
                   const char* output) {
  kit::Options options = kit::InFolder(folder, {words.begin() + 1, words.end()});
  options.pseudo_terminal = false;
  if (output != nullptr) options.standard_output = folder / output;
  const auto start = Clock::now();
  kit::Process command(words[0], options);
  const int status = command.WaitForEnd();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return status == 0 ? seconds : -1;
}

// Runs PERELIVA in a pseudo-terminal, answering each question once it is
// asked; the time runs from the last answer to the closing line.
Run Pereliva(const std::filesystem::path& folder, const std::string& picture, int cut_off) {
  kit::Process pereliva("PERELIVA", kit::InFolder(folder, {picture}));
  const std::string side = std::to_string(kSide) + "\r";
  bool answered = pereliva.Answer("3 - НЕТ", "1") && pereliva.Answer("ПО ГОРИЗОНТАЛИ", side) &&
                  pereliva.Answer("ПО ВЕРТИКАЛИ", side) && pereliva.Answer("= 1 ДЫРА)", "0\r");
  if (cut_off < 0) {
    answered = answered && pereliva.Answer("ЕСЛИ ИСПОЛЬЗУЕТСЯ.", "1");
  } else {
    answered = answered && pereliva.Answer("ЕСЛИ ИСПОЛЬЗУЕТСЯ.", "3") &&
               pereliva.Answer("(В ПАСКАЛЕВСКОМ ФОРМАТЕ).", std::to_string(cut_off) + "\r");
  }
  const auto start = Clock::now();
  Run run;
  if (answered && pereliva.WaitForNext("ГОТОВО.", std::chrono::seconds(60))) {
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peak_kilobytes = PeakSoFar(pereliva.pid());
    run.ok = true;
  }
  run.ok = run.ok && pereliva.Wait(std::chrono::seconds(60)) == 0;
  return run;
}

struct Case {
  const bench::ContentKind* kind;
  int cut_off;  // a console colour, or -1 when the cut-off colour is not used
  const char* note;
};

}  // namespace

// With numbers on the command line, only those rows of the table are run.
int main(int argc, char** argv) {
  const auto folder = std::filesystem::temp_directory_path() / "converter-bench";
  std::filesystem::create_directories(folder);
  const bool have_image_magick = std::filesystem::exists(kImageMagick);
  const auto& kinds = bench::kContentKinds;
  // Colour 15 (white) is nowhere in the cartoon, so every row is searched to
  // its end and packed whole; in random rows colour 0 is met within a few
  // pixels.
  const Case cases[] = {
      {&kinds[0], -1, ""},
      {&kinds[1], -1, ""},
      {&kinds[2], -1, ""},
      {&kinds[3], -1, ""},
      {&kinds[4], -1, ""},
      {&kinds[5], -1, ""},
      {&kinds[3], 15, "cut-off colour 15, absent"},
      {&kinds[5], 0, "cut-off colour 0"},
  };
  std::printf("%-22s %-26s %8s %10s %10s %10s %8s %11s %9s %9s\n", "content", "", "output",
              "PERELIVA", "new", "over old", "peak", "ImageMagick", "ratio", "vs cat");
  int failures = 0;
  for (const Case& c : cases) {
    const std::string number = std::to_string(&c - cases);
    if (argc > 1 && std::find(argv + 1, argv + argc, number) == argv + argc) continue;
    const std::string name = "KIND" + std::to_string(c.kind - kinds) + ".BMP";
    const auto path = folder / name;
    if (c.cut_off < 0) bench::WriteBmp(path, kSide, kSide, c.kind->content);  // made afresh
    const double megabytes = std::filesystem::file_size(path) / 1e6;
    const auto output = folder / ("KIND" + std::to_string(c.kind - kinds) + ".BMN");

    // Best of the runs into a new output (the last run's removed first), and
    // of the runs over the output the last run left, as a second conversion
    // of the same picture finds it.
    // The peak is the highest of every run, into a new output or over an old one.
    long peak_kilobytes = 0;
    const auto best_of = [&](bool over_existing) {
      Run best;
      for (int i = 0; i < kRuns; ++i) {
        if (!over_existing) std::filesystem::remove(output);
        const Run run = Pereliva(folder, name, c.cut_off);
        if (!run.ok) return run;
        peak_kilobytes = std::max(peak_kilobytes, run.peak_kilobytes);
        if (!best.ok || run.seconds < best.seconds) best = run;
      }
      return best;
    };
    const Run ours = best_of(false);
    const Run over = best_of(true);
    if (!ours.ok || !over.ok) ++failures;
    const double output_megabytes = ours.ok ? std::filesystem::file_size(output) / 1e6 : 0;

    double cat_seconds = 1e9;
    for (int i = 0; i < kRuns; ++i) {
      const double seconds = TimeCommand(folder, {"/bin/cat", name}, "/dev/null");
      if (seconds > 0) cat_seconds = std::min(cat_seconds, seconds);
    }
    double their_seconds = -1;
    if (have_image_magick) {
      std::filesystem::remove(folder / "magick-out.bmp");
      their_seconds =
          TimeCommand(folder, {kImageMagick, name, "-compress", "RLE", "magick-out.bmp"}, nullptr);
    }

    const double our_rate = megabytes / ours.seconds, over_rate = megabytes / over.seconds;
    char their_column[32] = "(not run)", ratio_column[24] = "-";
    if (their_seconds > 0) {
      std::snprintf(their_column, sizeof their_column, "%.1f MB/s", megabytes / their_seconds);
      std::snprintf(ratio_column, sizeof ratio_column, "%.0fx/%.0fx", their_seconds / ours.seconds,
                    their_seconds / over.seconds);
    }
    std::printf("%-22s %-26s %5.1f MB %7.1f ms %5.0f MB/s %5.0f MB/s %5.1f MB %11s %9s %8.0f%%\n",
                c.kind->name, c.note, output_megabytes, ours.seconds * 1e3, our_rate, over_rate,
                peak_kilobytes / 1024.0, their_column, ratio_column,
                100 * cat_seconds / ours.seconds);
    std::fflush(stdout);
  }
  if (!have_image_magick) std::printf("ImageMagick (%s) is not installed.\n", kImageMagick);
  return failures == 0 ? 0 : 1;
}
