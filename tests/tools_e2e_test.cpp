// The two tools, bmn2png and img2bmn, as a shell user drives them: the
// round trips through the converters and back, where an output goes and
// what it may replace, options the GNU way, pipes and thumbnails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "formats/row_rle.h"
#include "tests/kit/e2e_support.h"
#include "tests/kit/fixtures.h"
#include "tests/kit/test_support.h"

namespace {

using namespace std::chrono_literals;
using kit::Bytes;
using kit::ReadFile;
using kit::TempFolder;
using kit::WriteFile;

using kit::Shell;
using kit::ShellRun;

using kit::Lopsided;

// bmn2png --bmp gives back a BMP that the converters turn into the same file.
TEST(Bmn2png, BmpRoundTripsThroughTheConverters) {
  TempFolder folder;
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{
           {1, 1}, {2, 3}, {5, 3}, {7, 17}, {31, 2}, {100, 9}, {333, 5}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const int row_bytes = (width + 1) / 2, holes = (4 - row_bytes % 4) % 4;
    WriteFile(folder.path() / "A.BMP", kit::BmpFile(width, height, holes, Lopsided));
    const std::string answers = "printf '1\\n" + std::to_string(width) + "\\n" +
                                std::to_string(height) + "\\n" + std::to_string(holes) + "\\n1\\n'";
    ASSERT_EQ(Shell(folder.path(), answers + " | PERELIVA A.BMP").status, 0);
    ASSERT_EQ(Shell(folder.path(), "bmn2png --bmp A.BMN B.BMP").status, 0);
    ASSERT_EQ(Shell(folder.path(), answers + " | PERELIVA B.BMP").status, 0);
    EXPECT_EQ(ReadFile(folder.path() / "B.BMN"), ReadFile(folder.path() / "A.BMN"));
  }
  for (const auto& [program, width, height, extension] :
       std::vector<std::tuple<std::string, int, int, std::string>>{{"RASTRON1", 256, 400, "BMX"},
                                                                   {"RASTRON3", 384, 120, "BMF"}}) {
    SCOPED_TRACE(program);
    WriteFile(folder.path() / "C.BMP", kit::BmpFile(width, height, 0, Lopsided));
    ASSERT_EQ(Shell(folder.path(), program + " C.BMP").status, 0);
    ASSERT_EQ(Shell(folder.path(), "bmn2png --bmp C." + extension + " D.BMP").status, 0);
    ASSERT_EQ(Shell(folder.path(), program + " D.BMP").status, 0);
    EXPECT_EQ(ReadFile(folder.path() / ("D." + extension)),
              ReadFile(folder.path() / ("C." + extension)));
  }
}

std::pair<int, int> PngSize(const Bytes& png) {
  if (png.size() < 24) return {0, 0};
  const auto word = [&](int at) {
    return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
  };
  return {word(16), word(20)};
}

TEST(Bmn2png, ScreenCropThumbnailAndCommandLineManners) {
  TempFolder folder;
  WriteFile(folder.path() / "PIC.BMX", kit::PictureFile());  // 256 x 400
  EXPECT_EQ(Shell(folder.path(), "bmn2png PIC.BMX").status, 0);
  EXPECT_EQ(PngSize(ReadFile(folder.path() / "PIC.png")), std::make_pair(640, 480));
  EXPECT_EQ(Shell(folder.path(), "bmn2png --crop PIC.BMX crop.png").status, 0);
  EXPECT_EQ(PngSize(ReadFile(folder.path() / "crop.png")), std::make_pair(256, 400));
  EXPECT_EQ(Shell(folder.path(), "bmn2png --size 128 PIC.BMX - > thumb.png").status, 0);
  EXPECT_EQ(PngSize(ReadFile(folder.path() / "thumb.png")), std::make_pair(128, 96));

  const ShellRun missing = Shell(folder.path(), "bmn2png NOPE.BMN out.png");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "bmn2png: NOPE.BMN: No such file or directory\n");
  const ShellRun unwritable = Shell(folder.path(), "bmn2png PIC.BMX no/such/folder/out.png");
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("no/such/folder/out.png"), std::string::npos);
  EXPECT_EQ(Shell(folder.path(), "bmn2png").status, 2);
  EXPECT_EQ(Shell(folder.path(), "bmn2png --size x PIC.BMX").status, 2);
  EXPECT_EQ(Shell(folder.path(), "bmn2png --help").out.rfind("Usage: bmn2png", 0), 0u);
  EXPECT_EQ(Shell(folder.path(), "bmn2png --version").out.rfind("bmn2png ", 0), 0u);
  std::filesystem::copy_file(folder.path() / "PIC.BMX", folder.path() / "-pic.bmx");
  EXPECT_EQ(Shell(folder.path(), "bmn2png -- -pic.bmx -out.png").status, 0);
  EXPECT_EQ(PngSize(ReadFile(folder.path() / "-out.png")), std::make_pair(640, 480));
  // No partial or temporary file is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".png."), std::string::npos);
  }
}

// The output is replaced only where it is a regular file or a new name; a
// symlink is written through, a device or a FIFO straight into. What is not
// a regular file, or holds no whole row, is refused with nothing written.
TEST(Bmn2png, WritesOnlyWhereItShouldAndRefusesWhatIsNoPicture) {
  TempFolder folder;
  WriteFile(folder.path() / "PIC.BMX", kit::PictureFile());
  const Bytes expected = [&] {
    EXPECT_EQ(Shell(folder.path(), "bmn2png PIC.BMX").status, 0);
    return ReadFile(folder.path() / "PIC.png");
  }();
  WriteFile(folder.path() / "old.png", Bytes(10, 1));
  std::filesystem::permissions(folder.path() / "old.png", std::filesystem::perms(0640));
  std::filesystem::create_directory(folder.path() / "real");
  WriteFile(folder.path() / "real" / "target.png", Bytes(10, 1));
  std::filesystem::create_symlink("real/target.png", folder.path() / "link.png");
  ASSERT_EQ(mkfifo((folder.path() / "pipe.png").c_str(), 0600), 0);
  const struct {
    const char* command;
    int status;
  } runs[] = {
      {"bmn2png PIC.BMX old.png", 0},
      {"bmn2png PIC.BMX link.png", 0},
      {"cat pipe.png > piped.png & bmn2png PIC.BMX pipe.png; wait", 0},
      {"bmn2png PIC.BMX /dev/null", 0},
      {"bmn2png PIC.BMX /dev/stdout > stdout.png", 0},
      {"bmn2png PIC.BMX /dev/full", 1},
  };
  for (const auto& run : runs)
    EXPECT_EQ(Shell(folder.path(), run.command).status, run.status) << run.command;
  EXPECT_EQ(ReadFile(folder.path() / "old.png"), expected);
  EXPECT_EQ(std::filesystem::status(folder.path() / "old.png").permissions(),
            std::filesystem::perms(0640));
  EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "link.png"));
  EXPECT_EQ(ReadFile(folder.path() / "real" / "target.png"), expected);
  EXPECT_TRUE(std::filesystem::is_fifo(folder.path() / "pipe.png"));
  EXPECT_EQ(ReadFile(folder.path() / "piped.png"), expected);
  EXPECT_EQ(ReadFile(folder.path() / "stdout.png"), expected);
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));

  std::filesystem::create_directory(folder.path() / "folder.bmn");
  WriteFile(folder.path() / "empty.bmn", {});
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  png.resize(3000, 0x42);
  WriteFile(folder.path() / "picture.bmn", png);
  for (const char* input : {"folder.bmn", "/dev/zero", "empty.bmn", "picture.bmn"}) {
    const ShellRun refused =
        Shell(folder.path(), std::string("bmn2png --size 128 ") + input + " out.png", 5s);
    EXPECT_EQ(refused.status, 1) << input;
    EXPECT_NE(refused.err.find(input), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "out.png")) << input;
  }

  // The thumbnailer's command shows a picture's own area: 384 x 120 fills
  // 128 x 40.
  WriteFile(folder.path() / "WIDE.BMP", kit::BmpFile(384, 120, 0, Lopsided));
  ASSERT_EQ(Shell(folder.path(), "RASTRON3 WIDE.BMP").status, 0);
  ASSERT_EQ(Shell(folder.path(), "bmn2png --crop --size 128 WIDE.BMF thumb.png").status, 0);
  EXPECT_EQ(PngSize(ReadFile(folder.path() / "thumb.png")), std::make_pair(128, 40));
}

// A picture exported with --crop comes back byte for byte, named for its
// size; what is no image leaves nothing behind.
TEST(Img2bmn, RoundTripsThroughBmn2pngAndRefusesWhatIsNoImage) {
  TempFolder folder;
  WriteFile(folder.path() / "PIC.BMX", kit::PictureFile());  // 256 x 400
  ASSERT_EQ(Shell(folder.path(), "bmn2png --crop PIC.BMX back.png").status, 0);
  const ShellRun back = Shell(folder.path(), "img2bmn back.png");
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, "back.BMX\n");
  EXPECT_EQ(ReadFile(folder.path() / "back.BMX"), kit::PictureFile());
  EXPECT_EQ(Shell(folder.path(), "img2bmn -o - -- back.png > piped.BMN").status, 0);
  EXPECT_EQ(ReadFile(folder.path() / "piped.BMN"), kit::PictureFile());

  const Bytes png = ReadFile(folder.path() / "back.png");
  WriteFile(folder.path() / "cut.png", Bytes(png.begin(), png.begin() + png.size() / 2));
  WriteFile(folder.path() / "text.png", Bytes(100, 'x'));
  for (const char* input : {"cut.png", "text.png", "missing.png", "."}) {
    const ShellRun refused = Shell(folder.path(), std::string("img2bmn -o out.BMN ") + input);
    EXPECT_EQ(refused.status, 1) << input;
    EXPECT_EQ(refused.err.rfind(std::string("img2bmn: ") + input + ": ", 0), 0u) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "out.BMN")) << input;
  }
  EXPECT_EQ(Shell(folder.path(), "img2bmn").status, 2);
  EXPECT_EQ(Shell(folder.path(), "img2bmn --help").out.rfind("Usage: img2bmn", 0), 0u);
  EXPECT_EQ(Shell(folder.path(), "img2bmn --version").out.rfind("img2bmn ", 0), 0u);
}

// The user's second step: a round trip back, the same command again. A name
// a tool chose itself replaces nothing unless --force says so; a name the
// user gave is replaced as asked; the input is never the output, under any
// name; a pipe of anything but a picture is refused by its first bytes.
TEST(Tools, AChosenNameReplacesNothingAndTheInputIsNeverTheOutput) {
  TempFolder folder;
  WriteFile(folder.path() / "PIC.BMX", kit::PictureFile());
  ASSERT_EQ(Shell(folder.path(), "bmn2png --crop PIC.BMX desert.png").status, 0);
  ASSERT_EQ(Shell(folder.path(), "bmn2png PIC.BMX screen.png && rm PIC.BMX").status, 0);
  const Bytes original = ReadFile(folder.path() / "desert.png");
  const Bytes screen = ReadFile(folder.path() / "screen.png");
  const Bytes picture = kit::PictureFile();
  const Bytes mine = {'m', 'i', 'n', 'e'};
  // Each run starts from desert.png, the user's original, and desert.BMX,
  // the picture brought in from it; `setup` changes that first.
  const struct {
    const char* setup;
    const char* command;
    int status;
    const char* err;  // a part of standard error
    const char* file;
    const Bytes* holds;  // what `file` holds after the run
  } runs[] = {
      {"", "bmn2png desert.BMX", 1,
       "bmn2png: desert.png: already exists, and its name was not given: --force (-f) replaces "
       "it",
       "desert.png", &original},
      {"printf mine > desert.BMX", "img2bmn desert.png", 1, "img2bmn: desert.BMX: already exists",
       "desert.BMX", &mine},
      {"rm desert.BMX; ln -s nowhere desert.BMX", "img2bmn desert.png", 1,
       "desert.BMX: already exists", "desert.png", &original},
      {"printf mine > desert.BMX", "img2bmn --force desert.png", 0, "", "desert.BMX", &picture},
      {"printf mine > desert.BMX", "img2bmn -o desert.BMX desert.png", 0, "", "desert.BMX",
       &picture},
      {"", "bmn2png -f desert.BMX", 0, "", "desert.png", &screen},
      {"", "img2bmn -o desert.png desert.png", 1, "img2bmn: desert.png: is the image being read",
       "desert.png", &original},
      {"", "bmn2png desert.BMX desert.BMX", 1, "bmn2png: desert.BMX: is the picture being read",
       "desert.BMX", &picture},
      {"ln desert.BMX hard.BMX", "bmn2png --bmp -o hard.BMX desert.BMX", 1,
       "hard.BMX: is the picture being read", "desert.BMX", &picture},
      {"ln -s desert.png link.png", "img2bmn -f -o link.png - < desert.png", 1,
       "link.png: is the image being read", "desert.png", &original},
      {"", "head -c 50000000 /dev/zero | img2bmn -", 1, "img2bmn: -: not a picture img2bmn reads",
       "desert.BMX", &picture},
      {"", "cat /dev/zero | img2bmn -o out.BMN -", 1, "not a picture img2bmn reads", "desert.BMX",
       &picture},
      {"", "printf 'II*\\0' | img2bmn -", 1, "a picture in TIFF", "desert.BMX", &picture},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.command);
    for (const char* name : {"desert.BMX", "hard.BMX", "link.png"}) {
      std::filesystem::remove(folder.path() / name);
    }
    WriteFile(folder.path() / "desert.png", original);
    WriteFile(folder.path() / "desert.BMX", picture);
    ASSERT_EQ(Shell(folder.path(), run.setup).status, 0);
    const ShellRun done = Shell(folder.path(), run.command, 10s);
    EXPECT_EQ(done.status, run.status) << done.err;
    EXPECT_NE(done.err.find(run.err), std::string::npos) << done.err;
    EXPECT_EQ(ReadFile(folder.path() / run.file), *run.holds) << run.file;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "out.BMN"));
}

// The two tools take options the GNU way and read pipes both ways; a
// thumbnail of a dithered picture averages it.
TEST(Tools, OptionsTheGnuWayPipesAndAveragedThumbnails) {
  TempFolder folder;
  WriteFile(folder.path() / "PIC.BMX", kit::PictureFile());  // 256 x 400
  ASSERT_EQ(Shell(folder.path(), "bmn2png --crop PIC.BMX back.png").status, 0);
  const struct {
    const char* command;
    const char* first_line;  // of standard error; then "Try '...' for more information."
  } wrong[] = {
      {"img2bmn", "img2bmn: missing image operand"},
      {"img2bmn -o", "img2bmn: option requires an argument -- 'o'"},
      {"img2bmn --output", "img2bmn: option '--output' requires an argument"},
      {"img2bmn --frobnicate back.png", "img2bmn: unrecognized option '--frobnicate'"},
      {"img2bmn back.png more.png", "img2bmn: extra operand 'more.png'"},
      {"img2bmn --size 0x5 back.png",
       "img2bmn: invalid size '0x5': it is W x H, or N, from 1 to 65535"},
      {"bmn2png", "bmn2png: missing picture operand"},
      {"bmn2png -s", "bmn2png: option requires an argument -- 's'"},
      {"bmn2png --crop --bmp --frob PIC.BMX", "bmn2png: unrecognized option '--frob'"},
      {"bmn2png PIC.BMX a.png b.png", "bmn2png: extra operand 'b.png'"},
      {"bmn2png -o a.png PIC.BMX b.png", "bmn2png: extra operand 'b.png'"},
  };
  for (const auto& w : wrong) {
    const ShellRun run = Shell(folder.path(), w.command);
    EXPECT_EQ(run.status, 2) << w.command;
    const std::string program = std::string(w.command).substr(0, 7);
    EXPECT_EQ(run.err,
              std::string(w.first_line) + "\nTry '" + program + " --help' for more information.\n")
        << w.command;
  }
  // The same output every way it can be named, and through a pipe both ways.
  for (const char* command :
       {"img2bmn --output=a.BMN back.png", "img2bmn -oa.BMN back.png", "img2bmn back.png -o a.BMN",
        "img2bmn -o - back.png > a.BMN", "img2bmn - < back.png > a.BMN",
        "cat back.png | img2bmn -o - - | bmn2png --crop - b.png && img2bmn -o a.BMN b.png"}) {
    std::filesystem::remove(folder.path() / "a.BMN");
    const ShellRun run = Shell(folder.path(), command);
    EXPECT_EQ(run.status, 0) << command << run.err;
    EXPECT_EQ(ReadFile(folder.path() / "a.BMN"), kit::PictureFile()) << command;
  }
  ASSERT_EQ(mkfifo((folder.path() / "pipe.bmx").c_str(), 0600), 0);
  EXPECT_EQ(
      Shell(folder.path(), "cat PIC.BMX > pipe.bmx & bmn2png --bmp pipe.bmx p.bmp; wait").status,
      0);
  EXPECT_EQ(Shell(folder.path(), "bmn2png --bmp PIC.BMX q.bmp && cmp p.bmp q.bmp").status, 0);

  // A picture of LightRed and LightBlue pixels in turn, as --dither makes a
  // colour between them: its thumbnail is that colour, even all over.
  std::vector<std::uint8_t> checker;
  for (int y = 0; y < 64; ++y) {
    std::vector<std::uint8_t> row(64);
    for (int x = 0; x < 64; ++x)
      row[x] = (x + y) % 2 ? formats::rle::LightRed : formats::rle::LightBlue;
    formats::rle::AppendRow(checker, row);
  }
  WriteFile(folder.path() / "MIX.BMN", checker);
  ASSERT_EQ(Shell(folder.path(), "bmn2png --crop --size 16 MIX.BMN thumb.png").status, 0);
  const ShellRun colours =
      Shell(folder.path(), "convert thumb.png -unique-colors txt:- | tail -n +2 | wc -l");
  EXPECT_EQ(colours.out, "1\n") << "one colour all over";
  const ShellRun pixel = Shell(folder.path(), "convert thumb.png -format '%[pixel:p{5,5}]' info:");
  EXPECT_EQ(pixel.out, "srgb(195,85,195)") << "the light of both, halved";
}

}  // namespace
