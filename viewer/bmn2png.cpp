// bmn2png: a row-RLE picture (.BMN, .BMX, .BMF) as a PNG of the screen
// GLYADELO shows, of the picture's own area, a thumbnail, or a 16-colour BMP.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "export.h"
#include "output_file.h"
#include "program_info.h"

namespace {

// Takes one picture from command line to finished file in a single pass through main. The words
// are sorted into options and names, ReadPicture loads the file, and the rows become pixels that
// may be cropped and scaled before they are encoded. The output is opened only once all its bytes
// exist, so a picture that fails earlier leaves an old output untouched. Exit codes are 0 for
// success, 1 for a failed file and 2 for a wrong command line.
constexpr char kUsage[] =
    "Usage: bmn2png [--crop] [--bmp] [--size N] PICTURE.BMN [OUTPUT]\n"
    "Writes the 640 x 480 screen that GLYADELO shows for PICTURE.BMN (.BMX, .BMF) as an\n"
    "indexed PNG in the 16 screen colours.\n"
    "\n"
    "  --crop     only the picture's own area: its rows, up to its widest row\n"
    "  --bmp      the picture's own pixels as a 16-colour BMP (Windows palette order),\n"
    "             which PERELIVA or RASTRON1/RASTRON3 convert back to the same bytes\n"
    "  --size N   scaled down to fit N x N pixels (thumbnails)\n"
    "  --         the words after it are file names, even one that begins with -\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "OUTPUT defaults to the picture's name with .png (or .bmp); - is standard output.\n";

// Gives the exit code as its value, so that main can report and leave in one return.
int Fail(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "bmn2png: %s: %s\n", what.c_str(), why.c_str());
  return 1;
}

// "a/pic.BMN" becomes "a/pic.png", in the input's own folder and not the current one.
std::string DefaultOutput(const std::string& input, bool bmp) {
  return viewer::StemOf(input) + (bmp ? ".bmp" : ".png");
}

// The picture file, read only as far as it can show: a screen's 480 rows
// (each at most 2 + 65535 bytes), or every row for --bmp. Anything but a
// regular file is refused.
bool ReadPicture(const std::string& name, bool every_row, std::vector<std::uint8_t>& file,
                 std::string& why) {
  // Without O_NONBLOCK a FIFO that nobody writes to would hang here, before the check below could
  // refuse it.
  const int descriptor = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    why = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    close(descriptor);
    return false;
  }
  // 480 rows of 65537 bytes make 31457760, the most that is held in memory unless every row is
  // wanted.
  constexpr std::size_t kScreenBytes = 480 * (2 + 65535);
  const auto size = static_cast<std::size_t>(info.st_size);
  file.resize(every_row ? size : std::min(size, kScreenBytes));
  std::size_t done = 0;
  while (done < file.size()) {
    const ssize_t got = read(descriptor, file.data() + done, file.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why = std::strerror(errno);
      close(descriptor);
      return false;
    }
    // A file that shrank after it was measured ends early; what was read is kept, and the resize
    // below drops the unfilled tail.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  file.resize(done);
  close(descriptor);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool crop = false, bmp = false;
  std::optional<int> size;
  std::vector<std::string> names;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (options_ended) {
      names.push_back(word);  // after "--" every word is a file name
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    if (word == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(std::string(programs::kReportBugs).c_str(), stdout);
      return 0;
    }
    if (word == "--version") {
      std::fputs(programs::VersionText("bmn2png", BMN_TOOLS_VERSION).c_str(), stdout);
      return 0;
    }
    if (word == "--crop") {
      crop = true;
    } else if (word == "--bmp") {
      bmp = true;
    } else if (word == "--size" || word.rfind("--size=", 0) == 0) {
      // "--size=64" gives "64" from position 7, while "--size 64" also uses up the next word, so
      // that it is not taken for a name. With no next word the value is empty and is refused
      // below.
      std::string value = word == "--size" ? (i + 1 < argc ? argv[++i] : "") : word.substr(7);
      char* end = nullptr;
      const long number = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || number < 1 || number > 65535) {
        // The comma drops the 1 that Fail returns and gives 2, since this is a wrong command line
        // and not a failed file.
        return Fail("--size", "needs a number of pixels from 1 to 65535"), 2;
      }
      size = static_cast<int>(number);
    } else if (word.size() > 1 && word[0] == '-' && word != "-") {
      std::fprintf(stderr, "bmn2png: unknown option %s\n%s", word.c_str(), kUsage);
      return 2;
    } else {
      // A lone "-" lands here as well. As the second name it means standard output, but as the
      // first it is opened as a file of that name.
      names.push_back(word);
    }
  }
  if (names.empty() || names.size() > 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string& input = names[0];
  std::vector<std::uint8_t> file;
  std::string why;
  if (!ReadPicture(input, bmp, file, why)) return Fail(input, why);
  // A file with no whole row of runs (empty, random bytes, another kind of
  // picture) is no picture: nothing is written for it.
  if (!viewer::HasWholeRow(file)) return Fail(input, "holds no picture rows");

  viewer::Pixels pixels;
  if (bmp) {
    // --crop changes nothing on this path, which takes the picture's own pixels and not the
    // screen.
    pixels = viewer::PictureOf(file);
  } else {
    pixels = viewer::ScreenOf(file);
    if (crop) pixels = viewer::CropToPicture(pixels, file);
  }
  // Checked after cropping, so that neither the scaling nor the encoders are given an empty
  // picture.
  if (pixels.width == 0 || pixels.height == 0) return Fail(input, "holds no picture rows");
  // Scaling comes after the crop, so N bounds the cropped area and not the whole screen.
  if (size) pixels = viewer::FitInto(pixels, *size);
  const auto bytes = bmp ? viewer::EncodeBmp(pixels) : viewer::EncodePng(pixels);
  // The encoders' empty result is taken as failure, which keeps an empty file from being written.
  if (bytes.empty()) return Fail(input, "the picture could not be encoded");
  const std::string output = names.size() == 2 ? names[1] : DefaultOutput(input, bmp);
  if (!viewer::WriteOutput(output, bytes, why)) return Fail(output, why);
  return 0;
}
