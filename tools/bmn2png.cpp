// bmn2png: a row-RLE picture (.BMN, .BMX, .BMF) as a PNG of the screen
// GLYADELO shows, of the picture's own area, a thumbnail, or a 16-colour BMP.
#include <fcntl.h>
#include <signal.h>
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

#include "programs/command_line.h"
#include "tools/export.h"
#include "tools/tool_output.h"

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
    "  --         the words after it are file names, even one that begins with -\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "OUTPUT defaults to the picture's name with .png (or .bmp); - is standard output.\n";

int Fail(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "bmn2png: %s: %s\n", what.c_str(), why.c_str());
  return 1;
}

std::string DefaultOutput(const std::string& input, bool bmp) {
  return viewer::StemOf(input) + (bmp ? ".bmp" : ".png");
}

// Opens the picture file; anything but a regular file is refused.
int OpenPicture(const std::string& name, std::uint64_t& size, std::string& why) {
  const int descriptor = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    why = std::strerror(errno);
    return -1;
  }
  struct stat info {};
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    why = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    close(descriptor);
    return -1;
  }
  size = static_cast<std::uint64_t>(info.st_size);
  return descriptor;
}

// Reads the picture where it is asked; a failure is kept in `error` and
// reads as the file's end.
viewer::ReadAt ReaderOf(int descriptor, int& error) {
  return [descriptor, &error](std::uint64_t position, std::span<std::uint8_t> into) {
    std::size_t done = 0;
    while (done < into.size()) {
      const ssize_t got = pread(descriptor, into.data() + done, into.size() - done,
                                static_cast<off_t>(position + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error = errno;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  };
}

// The picture as far as a screen shows it: its first 480 rows, each at most
// 2 + 65535 bytes.
bool ReadScreenful(int descriptor, std::uint64_t size, std::vector<std::uint8_t>& file,
                   std::string& why) {
  constexpr std::uint64_t kScreenBytes = 480 * (2 + 65535);
  file.resize(static_cast<std::size_t>(std::min(size, kScreenBytes)));
  int error = 0;
  file.resize(ReaderOf(descriptor, error)(0, file));
  if (error != 0) why = std::strerror(error);
  return error == 0;
}

// --bmp: every row, read twice (measured, then written as it is read), so
// that a picture of any size takes little memory.
int WriteBmpOf(const std::string& input, int descriptor, std::uint64_t size, int fit,
               const std::string& output) {
  int error = 0;
  const viewer::ReadAt read = ReaderOf(descriptor, error);
  const viewer::PictureShape shape = viewer::MeasurePicture(size, read);
  if (error != 0) return Fail(input, std::strerror(error));
  if (!shape.has_whole_row || shape.width == 0) return Fail(input, "holds no picture rows");
  const viewer::PictureShape fitted = viewer::Fitted(shape, fit);
  if (viewer::BmpSize(fitted) > viewer::kBmpSizeLimit) {
    return Fail(input, "too large for a BMP: " + std::to_string(fitted.width) + " x " +
                           std::to_string(fitted.height) +
                           " pixels would pass the format's 4 GB limit");
  }
  // Written in place, the output would be the picture being read.
  struct stat in {
  }, out{};
  if (fstat(descriptor, &in) == 0 && stat(output.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
      in.st_ino == out.st_ino) {
    return Fail(output, "is the picture being read");
  }
  viewer::ToolOutput file;
  std::string why;
  if (!file.Open(output, why)) return Fail(output, why);
  bool written = true;
  const bool complete = viewer::WriteBmp(
      size, read, shape, fit,
      [&](std::span<const std::uint8_t> bytes) { return written = file.Write(bytes, why); });
  if (error != 0) return Fail(input, std::strerror(error));
  if (!complete || !written || !file.Finish(why)) return Fail(output, why);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit is a failed write, reported as any other.
  signal(SIGXFSZ, SIG_IGN);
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
  const std::string output = names.size() == 2 ? names[1] : DefaultOutput(input, bmp);
  std::string why;
  std::uint64_t file_size = 0;
  const int descriptor = OpenPicture(input, file_size, why);
  if (descriptor < 0) return Fail(input, why);
  if (bmp) {
    const int status = WriteBmpOf(input, descriptor, file_size, size.value_or(0), output);
    close(descriptor);
    return status;
  }
  std::vector<std::uint8_t> file;
  const bool read = ReadScreenful(descriptor, file_size, file, why);
  close(descriptor);
  if (!read) return Fail(input, why);
  // A file with no whole row of runs (empty, random bytes, another kind of
  // picture) is no picture: nothing is written for it.
  if (!viewer::HasWholeRow(file)) return Fail(input, "holds no picture rows");
  viewer::Pixels pixels = viewer::ScreenOf(file);
  if (crop) pixels = viewer::CropToPicture(pixels, file);
  if (pixels.width == 0 || pixels.height == 0) return Fail(input, "holds no picture rows");
  if (size) pixels = viewer::FitInto(pixels, *size);
  const auto bytes = viewer::EncodePng(pixels);
  if (bytes.empty()) return Fail(input, "the picture could not be encoded");
  if (!viewer::WriteOutput(output, bytes, why)) return Fail(output, why);
  return 0;
}
