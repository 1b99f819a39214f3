// bmn2png: a row-RLE picture (.BMN, .BMX, .BMF) as a PNG of the screen
// GLYADELO shows, of the picture's own area, a thumbnail, or a 16-colour BMP.
#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "programs/about_texts.h"
#include "tools/export.h"
#include "tools/tool_files.h"

namespace {

constexpr char kProgram[] = "bmn2png";

constexpr char kUsage[] =
    "Usage: bmn2png [OPTION]... PICTURE [OUTPUT]\n"
    "Writes the 640 x 480 screen that GLYADELO shows for PICTURE (.BMN, .BMX, .BMF; - is\n"
    "standard input) as an indexed PNG in the 16 screen colours.\n"
    "\n"
    "  -c, --crop          only the picture's own area: its rows, up to its widest row\n"
    "  -b, --bmp           the picture's own pixels as a 16-colour BMP (Windows palette\n"
    "                      order), which PERELIVA or RASTRON1/RASTRON3 convert back to the\n"
    "                      same bytes\n"
    "  -s, --size=WxH      scaled down to fit W x H pixels (N: N x N), for thumbnails: each\n"
    "                      pixel the average of what it covers, in true colour (a BMP keeps\n"
    "                      its 16 colours, each pixel the one nearest its centre)\n"
    "  -o, --output=FILE   the file to write, as OUTPUT; - is standard output\n"
    "  -f, --force         replace a file under the name bmn2png chooses itself\n"
    "      --help          this text\n"
    "      --version       the version\n"
    "\n"
    "OUTPUT defaults to the picture's name with .png (or .bmp), and a file already under\n"
    "that name is then left alone unless --force is given; - is standard output.\n";

int Fail(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, what.c_str(), why.c_str());
  return 1;
}

std::string DefaultOutput(const std::string& input, bool bmp) {
  return tools::StemOf(input) + (bmp ? ".bmp" : ".png");
}

// Reads the picture where it is asked; a failure is kept in `error` and
// reads as the file's end.
tools::ReadAt ReaderOf(int descriptor, int& error) {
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

// The most a screen shows of a picture: its first 480 rows, each at most
// 2 + 65535 bytes.
constexpr std::uint64_t kScreenBytes = 480 * (2 + 65535);
// The most a picture whose BMP fits the format's 4 GB holds: a byte for
// each of its 2^33 pixels at most, with row headers to spare.
constexpr std::uint64_t kMostBmpInput = std::uint64_t{9} << 30;

// The picture as far as a screen shows it.
bool ReadScreenful(int descriptor, std::uint64_t size, std::vector<std::uint8_t>& file,
                   std::string& why) {
  file.resize(static_cast<std::size_t>(std::min(size, kScreenBytes)));
  int error = 0;
  file.resize(ReaderOf(descriptor, error)(0, file));
  if (error != 0) why = std::strerror(error);
  return error == 0;
}

// --bmp: every row, read twice (measured, then written as it is read), so
// that a picture of any size takes little memory.
int WriteBmpOf(const std::string& input, int descriptor, std::uint64_t size, tools::Box fit,
               const std::string& output, dos::files::Existing existing) {
  int error = 0;
  const tools::ReadAt read = ReaderOf(descriptor, error);
  const tools::PictureShape shape = tools::MeasurePicture(size, read);
  if (error != 0) return Fail(input, std::strerror(error));
  if (!shape.has_whole_row || shape.width == 0) return Fail(input, "holds no picture rows");
  const tools::PictureShape fitted = tools::Fitted(shape, fit);
  if (tools::BmpSize(fitted) > tools::kBmpSizeLimit) {
    return Fail(input, "too large for a BMP: " + std::to_string(fitted.width) + " x " +
                           std::to_string(fitted.height) +
                           " pixels would pass the format's 4 GB limit");
  }
  tools::ToolOutput file;
  std::string why;
  if (!file.Open(output, why, existing)) return Fail(output, why);
  bool written = true;
  const bool complete = tools::WriteBmp(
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
  argv[0] = const_cast<char*>(kProgram);  // getopt's messages name the program so
  enum { kHelp = 256, kVersion };
  static const option kOptions[] = {
      {"crop", no_argument, nullptr, 'c'},         {"bmp", no_argument, nullptr, 'b'},
      {"size", required_argument, nullptr, 's'},   {"output", required_argument, nullptr, 'o'},
      {"force", no_argument, nullptr, 'f'},        {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion}, {nullptr, 0, nullptr, 0},
  };
  bool crop = false, bmp = false, force = false;
  tools::Box size;  // 0 x 0: as it is
  std::string output;
  for (int option; (option = getopt_long(argc, argv, "cbs:o:f", kOptions, nullptr)) != -1;) {
    switch (option) {
      case 'c':
        crop = true;
        break;
      case 'b':
        bmp = true;
        break;
      case 's':
        if (!tools::ParseSize(optarg, size.width, size.height)) {
          return tools::UsageError(kProgram, std::string("invalid size '") + optarg +
                                                 "': it is W x H, or N, from 1 to 65535");
        }
        break;
      case 'o':
        output = optarg;
        break;
      case 'f':
        force = true;
        break;
      case kHelp:
        std::fputs(kUsage, stdout);
        std::fputs(std::string(programs::kReportBugs).c_str(), stdout);
        return 0;
      case kVersion:
        std::fputs(programs::VersionText(kProgram, BMN_TOOLS_VERSION).c_str(), stdout);
        return 0;
      default:  // getopt has said what is wrong
        return tools::UsageError(kProgram, "");
    }
  }
  const int operands = argc - optind;
  if (operands == 0) return tools::UsageError(kProgram, "missing picture operand");
  if (operands > (output.empty() ? 2 : 1)) {
    return tools::UsageError(kProgram, std::string("extra operand '") + argv[argc - 1] + "'");
  }
  const std::string input = argv[optind];
  if (operands == 2) output = argv[optind + 1];
  // A name bmn2png chose replaces nothing unless told: it may be the
  // picture the user brought in (a round trip back to PNG).
  const bool chosen = output.empty();
  if (chosen) output = input == "-" ? "-" : DefaultOutput(input, bmp);
  const auto existing =
      chosen && !force ? dos::files::Existing::kRefuse : dos::files::Existing::kReplace;
  std::string why;
  std::uint64_t file_size = 0;
  // A pipe is kept only as far as it is read: a screenful, or for a BMP
  // every row of the largest picture whose BMP the format holds.
  tools::InputRules rules;
  rules.limit = bmp ? kMostBmpInput : kScreenBytes;
  rules.cut_at_limit = !bmp;
  tools::FileId input_id;
  const int descriptor = tools::OpenInput(input, file_size, why, rules, &input_id);
  if (descriptor < 0) return Fail(input, why);
  if (tools::IsInput(input_id, output)) {
    close(descriptor);
    return Fail(output, "is the picture being read");
  }
  if (bmp) {
    const int status = WriteBmpOf(input, descriptor, file_size, size, output, existing);
    close(descriptor);
    return status;
  }
  std::vector<std::uint8_t> file;
  const bool read = ReadScreenful(descriptor, file_size, file, why);
  close(descriptor);
  if (!read) return Fail(input, why);
  // A file with no whole row of runs (empty, random bytes, another kind of
  // picture) is no picture: nothing is written for it.
  if (!tools::HasWholeRow(file)) return Fail(input, "holds no picture rows");
  tools::Pixels pixels = tools::ScreenOf(file);
  if (crop) pixels = tools::CropToPicture(pixels, file);
  if (pixels.width == 0 || pixels.height == 0) return Fail(input, "holds no picture rows");
  const auto bytes = size.width > 0 ? tools::EncodePng(tools::AverageInto(pixels, size))
                                    : tools::EncodePng(pixels);
  if (bytes.empty()) return Fail(input, "the picture could not be encoded");
  if (!tools::WriteOutput(output, bytes, why, existing)) return Fail(output, why);
  return 0;
}
