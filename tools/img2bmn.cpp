// img2bmn: any PNG, BMP, GIF or JPEG as a row-RLE picture in the 16 screen
// colours, with no questions: .BMX or .BMF when it has their fixed size,
// .BMN otherwise.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "programs/command_line.h"
#include "tools/import.h"
#include "tools/tool_output.h"

namespace {

constexpr char kUsage[] =
    "Usage: img2bmn [--dither] [-o OUTPUT] IMAGE\n"
    "Writes IMAGE (PNG, BMP, GIF or JPEG) as a row-RLE picture that GLYADELO shows, each pixel\n"
    "the nearest of the 16 screen colours to the eye; a transparent pixel is taken over black.\n"
    "\n"
    "  -o OUTPUT  the file to write; - is standard output\n"
    "  --dither   spread each pixel's colour error to its neighbours (Floyd-Steinberg)\n"
    "  --         the words after it are file names, even one that begins with -\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "OUTPUT defaults to the image's name with .BMX for 256 x 400, .BMF for 384 x 120 and\n"
    ".BMN for any other size (standard output for an IMAGE of -); the name written is\n"
    "printed on standard output.\n";

int Fail(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "img2bmn: %s: %s\n", what.c_str(), why.c_str());
  return 1;
}

std::string DefaultOutput(const std::string& input, int width, int height) {
  const std::string stem = viewer::StemOf(input);
  if (width == 256 && height == 400) return stem + ".BMX";
  if (width == 384 && height == 120) return stem + ".BMF";
  return stem + ".BMN";
}

// The whole image file ("-": standard input); a folder or a device is refused.
bool ReadImage(const std::string& name, std::vector<std::uint8_t>& bytes, std::string& why) {
  const int descriptor = name == "-" ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode) || S_ISCHR(info.st_mode) ||
      S_ISBLK(info.st_mode)) {
    why = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a file";
    if (descriptor != STDIN_FILENO) close(descriptor);
    return false;
  }
  char block[1 << 16];
  for (;;) {
    const ssize_t got = read(descriptor, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why = std::strerror(errno);
      if (descriptor != STDIN_FILENO) close(descriptor);
      return false;
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), block, block + got);
  }
  if (descriptor != STDIN_FILENO) close(descriptor);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit is a failed write, reported as any other.
  signal(SIGXFSZ, SIG_IGN);
  bool dither = false, options_ended = false;
  std::string output;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (options_ended || word == "-" || word.empty() || word[0] != '-') {
      names.push_back(word);
    } else if (word == "--") {
      options_ended = true;
    } else if (word == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(std::string(programs::kReportBugs).c_str(), stdout);
      return 0;
    } else if (word == "--version") {
      std::fputs(programs::VersionText("img2bmn", BMN_TOOLS_VERSION).c_str(), stdout);
      return 0;
    } else if (word == "--dither") {
      dither = true;
    } else if (word == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else {
      std::fprintf(stderr, "img2bmn: unknown option %s\n%s", word.c_str(), kUsage);
      return 2;
    }
  }
  if (names.size() != 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string& input = names[0];
  std::vector<std::uint8_t> file;
  std::string why;
  if (!ReadImage(input, file, why)) return Fail(input, why);
  viewer::Rgba image;
  if (!viewer::DecodeImage(file, image, why)) return Fail(input, why);
  const auto colours = viewer::ScreenColours(image, dither);
  const auto bytes = viewer::EncodeRows(colours, image.width, image.height);
  if (output.empty()) output = input == "-" ? "-" : DefaultOutput(input, image.width, image.height);
  if (!viewer::WriteOutput(output, bytes, why)) return Fail(output, why);
  if (output != "-") std::printf("%s\n", output.c_str());
  return 0;
}
