// img2bmn: a PNG, JPEG, GIF, BMP or WebP as a row-RLE picture in the 16 screen
// colours, as the desktop shows it, fitted to the screen, with no questions:
// .BMX or .BMF when it has their fixed size, .BMN otherwise.
#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "formats/picture_kinds.h"
#include "programs/about_texts.h"
#include "tools/image_check.h"
#include "tools/import.h"
#include "tools/tool_files.h"

namespace {

constexpr char kProgram[] = "img2bmn";

constexpr char kUsage[] =
    "Usage: img2bmn [OPTION]... IMAGE\n"
    "Writes IMAGE (PNG, JPEG, GIF, BMP or WebP; - is standard input) as a row-RLE picture\n"
    "that GLYADELO shows: upright as its EXIF orientation says, an animation's first frame\n"
    "as it is first seen, scaled down to fit the 640 x 480 screen, each pixel the nearest of\n"
    "the 16 screen colours to the eye (a grey always one of the four greys); a transparent\n"
    "pixel is taken over black.\n"
    "\n"
    "  -o, --output=FILE   the file to write; - is standard output\n"
    "  -f, --force         replace a file under the name img2bmn chooses itself\n"
    "  -d, --dither        spread each pixel's colour error to its neighbours: dots\n"
    "      --no-dither     each pixel its nearest colour, with no dots\n"
    "  -s, --size=WxH      fit into W x H pixels instead of the screen (N: N x N)\n"
    "  -k, --keep-size     keep the image's own size (at most 65535 on a side)\n"
    "      --help          this text\n"
    "      --version       the version\n"
    "\n"
    "A photograph or a gradient (many colours, none covering much of it) is dithered\n"
    "unless --no-dither is given; a picture in few colours (the 16, or flat artwork) is\n"
    "not, unless --dither is given.\n"
    "\n"
    "OUTPUT defaults to the image's name with .BMX for 256 x 400, .BMF for 384 x 120 and\n"
    ".BMN for any other size (standard output for an IMAGE of -); the name written is\n"
    "printed on standard output. A file already under that name is left alone, unless\n"
    "--force is given; a file named with -o is replaced. A picture file of more than\n"
    "1 GiB, or of more pixels to decode than it holds data for, is refused.\n";

constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;

int Fail(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, what.c_str(), why.c_str());
  return 1;
}

std::string DefaultOutput(const std::string& input, int width, int height) {
  return tools::StemOf(input) + "." +
         std::string(formats::picture_kinds::OfSize(width, height).extension);
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit is a failed write, reported as any other.
  signal(SIGXFSZ, SIG_IGN);
  argv[0] = const_cast<char*>(kProgram);  // getopt's messages name the program so
  enum { kHelp = 256, kVersion, kNoDither };
  static const option kOptions[] = {
      {"output", required_argument, nullptr, 'o'},
      {"force", no_argument, nullptr, 'f'},
      {"dither", no_argument, nullptr, 'd'},
      {"no-dither", no_argument, nullptr, kNoDither},
      {"size", required_argument, nullptr, 's'},
      {"keep-size", no_argument, nullptr, 'k'},
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  std::optional<bool> dither;  // unset: as the picture wants
  bool keep_size = false, force = false;
  tools::Box box = tools::kScreenBox;
  std::string output;
  for (int option; (option = getopt_long(argc, argv, "o:fds:k", kOptions, nullptr)) != -1;) {
    switch (option) {
      case 'o':
        output = optarg;
        break;
      case 'f':
        force = true;
        break;
      case 'd':
        dither = true;
        break;
      case kNoDither:
        dither = false;
        break;
      case 's':
        if (!tools::ParseSize(optarg, box.width, box.height)) {
          return tools::UsageError(kProgram, std::string("invalid size '") + optarg +
                                                 "': it is W x H, or N, from 1 to 65535");
        }
        break;
      case 'k':
        keep_size = true;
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
  if (optind == argc) return tools::UsageError(kProgram, "missing image operand");
  if (argc - optind > 1) {
    return tools::UsageError(kProgram, std::string("extra operand '") + argv[optind + 1] + "'");
  }
  const std::string input = argv[optind];
  std::string why;
  // A pipe of anything but a picture is refused by its first bytes, before
  // any of it is kept.
  tools::InputRules rules;
  rules.limit = kMaxFileBytes;
  rules.judged = tools::kSignatureBytes;
  rules.judge = [](std::span<const std::uint8_t> first, std::string& refusal) {
    tools::ImageFormat format;
    return tools::RecogniseImage(first, format, refusal);
  };
  tools::FileId input_id;
  std::uint64_t size = 0;
  const int descriptor = tools::OpenInput(input, size, why, rules, &input_id);
  if (descriptor < 0) return Fail(input, why);
  tools::Rgba image;
  const bool decoded = tools::DecodeImage(tools::ImageSource(descriptor, size),
                                          keep_size ? nullptr : &box, image, why);
  close(descriptor);
  if (!decoded) return Fail(input, why);
  // Told, or chosen by the picture (which costs a count of its colours).
  const auto colours =
      tools::ScreenColours(image, dither.has_value() ? *dither : tools::WantsDither(image));
  const auto bytes = tools::EncodeRows(colours, image.width, image.height);
  // A name img2bmn chose replaces nothing unless told: it may be the user's
  // own older picture.
  const bool chosen = output.empty();
  if (chosen) output = input == "-" ? "-" : DefaultOutput(input, image.width, image.height);
  if (tools::IsInput(input_id, output)) return Fail(output, "is the image being read");
  const auto existing =
      chosen && !force ? dos::files::Existing::kRefuse : dos::files::Existing::kReplace;
  if (!tools::WriteOutput(output, bytes, why, existing)) return Fail(output, why);
  if (output != "-") std::printf("%s\n", output.c_str());
  return 0;
}
