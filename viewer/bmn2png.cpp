// bmn2png: a row-RLE picture (.BMN, .BMX, .BMF) as a PNG of the screen
// GLYADELO shows, of the picture's own area, a thumbnail, or a 16-colour BMP.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "export.h"

namespace {

constexpr char kUsage[] =
    "Usage: bmn2png [--crop] [--bmp] [--size N] PICTURE.BMN [OUTPUT]\n"
    "Writes the 640 x 480 screen that GLYADELO shows for PICTURE.BMN (.BMX, .BMF) as an\n"
    "indexed PNG in the 16 screen colours.\n"
    "\n"
    "  --crop     only the picture's own area: its rows, up to its widest row\n"
    "  --bmp      the picture's own pixels as a 16-colour BMP (Windows palette order),\n"
    "             which PERELIVA or RASTRON1/RASTRON3 convert back to the same bytes\n"
    "  --size N   scaled down to fit N x N pixels (thumbnails)\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "OUTPUT defaults to the picture's name with .png (or .bmp); - is standard output.\n";

int Fail(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "bmn2png: %s: %s\n", what.c_str(), why.c_str());
  return 1;
}

std::string DefaultOutput(const std::string& input, bool bmp) {
  const auto slash = input.rfind('/');
  const auto dot = input.rfind('.');
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                               ? input.substr(0, dot)
                               : input;
  return stem + (bmp ? ".bmp" : ".png");
}

// Written under a temporary name in the same folder, then renamed: no
// partial file ever stands under the final name.
bool WriteWhole(const std::string& name, const std::vector<std::uint8_t>& bytes, std::string& why) {
  if (name == "-") {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout)) {
      why = std::strerror(errno);
      return false;
    }
    return true;
  }
  std::string temporary = name + ".XXXXXX";
  const int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) {
    why = std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(descriptor, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  const bool written = done == bytes.size();
  const int saved = errno;
  // A new file gets the permissions a new file would have had.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(descriptor, 0666 & ~mask);
  if (close(descriptor) != 0 || !written || std::rename(temporary.c_str(), name.c_str()) != 0) {
    why = std::strerror(written ? errno : saved);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool crop = false, bmp = false;
  std::optional<int> size;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (word == "--version") {
      std::printf("bmn2png %s\n", BMN_TOOLS_VERSION);
      return 0;
    }
    if (word == "--crop") {
      crop = true;
    } else if (word == "--bmp") {
      bmp = true;
    } else if (word == "--size" || word.rfind("--size=", 0) == 0) {
      std::string value = word == "--size" ? (i + 1 < argc ? argv[++i] : "") : word.substr(7);
      char* end = nullptr;
      const long number = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || number < 1 || number > 65535) {
        return Fail("--size", "needs a number of pixels from 1 to 65535"), 2;
      }
      size = static_cast<int>(number);
    } else if (word.size() > 1 && word[0] == '-' && word != "-") {
      std::fprintf(stderr, "bmn2png: unknown option %s\n%s", word.c_str(), kUsage);
      return 2;
    } else {
      names.push_back(word);
    }
  }
  if (names.empty() || names.size() > 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string& input = names[0];
  std::ifstream in(input, std::ios::binary);
  if (!in) return Fail(input, std::strerror(errno));
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  if (in.bad()) return Fail(input, "cannot be read");

  viewer::Pixels pixels;
  if (bmp) {
    pixels = viewer::PictureOf(file);
  } else {
    pixels = viewer::ScreenOf(file);
    if (crop) pixels = viewer::CropToPicture(pixels, file);
  }
  if (pixels.width == 0 || pixels.height == 0) return Fail(input, "holds no picture rows");
  if (size) pixels = viewer::FitInto(pixels, *size);
  const auto bytes = bmp ? viewer::EncodeBmp(pixels) : viewer::EncodePng(pixels);
  if (bytes.empty()) return Fail(input, "the picture could not be encoded");
  const std::string output = names.size() == 2 ? names[1] : DefaultOutput(input, bmp);
  std::string why;
  if (!WriteWhole(output, bytes, why)) return Fail(output, why);
  return 0;
}
