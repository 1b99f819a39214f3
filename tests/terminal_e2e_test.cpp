// GLYADELO and KOLOBROD as a person runs them in a UTF-8 terminal, also
// with no display, where they draw the screen in the terminal itself.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include "formats/palette.h"
#include "host/terminal_screen/terminal_screen.h"
#include "tests/kit/colour_measure.h"
#include "tests/kit/e2e_support.h"
#include "tests/kit/fixtures.h"
#include "tests/kit/terminal_pictures.h"
#include "tests/kit/test_support.h"

namespace {

using namespace std::chrono_literals;
using kit::TempFolder;

kit::Options InFolder(const TempFolder& folder, std::vector<std::string> args,
                      std::vector<std::string> environment = {}) {
  kit::Options options = kit::InFolder(folder.path(), std::move(args));
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  return options;
}

// The graphics error, as plain text where the output is no terminal.
constexpr std::string_view kNoHardware =
    "Graphics error: Graphics hardware not detected\nProgram aborted...\n";

TEST(GlyadeloTerminal, UsageTextAsAUtf8TerminalShowsIt) {
  TempFolder folder;
  kit::Process viewer("GLYADELO", InFolder(folder, {}));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(viewer.Wait(20s), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 5s);  // the tone lasts 5 s
  EXPECT_EQ(viewer.output(), kit::kGlyadeloUsage);
}

// A copy of `program` in its own folder, with no driver file beside it.
std::string Alone(const TempFolder& folder, const std::string& program) {
  std::filesystem::create_directories(folder.path() / "bin");
  const auto copy = folder.path() / "bin" / program;
  std::filesystem::copy_file(kit::BinPath(program), copy);
  return copy.string();
}

TEST(GlyadeloTerminal, GraphicsStartFailures) {
  TempFolder folder;
  kit::WriteFile(folder.path() / "PIC.BMN", {0, 0});
  const std::string viewer_alone = Alone(folder, "GLYADELO");
  const auto not_found = [&] {
    kit::Process viewer(viewer_alone, InFolder(folder, {"PIC.BMN"}));
    EXPECT_EQ(viewer.Wait(10s), 1);
    return viewer.output() ==
           "Graphics error: Device driver file not found (EGAVGA.BGI)\r\n"
           "Program aborted...\r\n";
  };
  EXPECT_TRUE(not_found());
  // A link that leads nowhere is no driver file either.
  std::filesystem::create_symlink("gone", folder.path() / "EGAVGA.BGI");
  EXPECT_TRUE(not_found());
  std::filesystem::remove(folder.path() / "EGAVGA.BGI");
  {
    // The one beside the program (a build's bin/) is found from any folder.
    kit::WriteDriverFile(folder.path() / "bin");
    kit::Options options = InFolder(folder, {"PIC.BMN"}, {"BMN_SCREEN=window"});
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    kit::Process viewer(viewer_alone, options);
    ASSERT_EQ(viewer.Wait(10s), 1);
    EXPECT_EQ(viewer.output(),
              "Graphics error: Graphics hardware not detected\r\nProgram aborted...\r\n");
  }
  kit::WriteDriverFile(folder.path());
  {
    // No display and no terminal to draw on (standard output is a file):
    // the library's invisible stand-in drivers are no display, and nothing
    // of the library reaches standard error.
    kit::Options options = InFolder(folder, {"PIC.BMN"});
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    options.wrapper = {"sh", "-c", "\"$0\" \"$@\" >out.txt 2>stderr.txt"};
    const auto started = std::chrono::steady_clock::now();
    kit::Process viewer("GLYADELO", options);
    ASSERT_EQ(viewer.Wait(10s), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(kit::ReadFile(folder.path() / "out.txt"),
              kit::Bytes(kNoHardware.begin(), kNoHardware.end()));
    EXPECT_EQ(kit::ReadFile(folder.path() / "stderr.txt"), kit::Bytes{});
  }
  {
    // A terminal, but the window asked for, and no display for it.
    kit::Options options = InFolder(folder, {"PIC.BMN"}, {"BMN_SCREEN=window"});
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    kit::Process viewer("GLYADELO", options);
    ASSERT_EQ(viewer.Wait(10s), 1);
    EXPECT_EQ(viewer.output(),
              "Graphics error: Graphics hardware not detected\r\nProgram aborted...\r\n");
  }
  {
    // A terminal that says it is dumb, and no display: the error as text,
    // not a question or a mode in escape codes first.
    kit::Options options = InFolder(folder, {"PIC.BMN"}, {"TERM=dumb"});
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    kit::Process viewer("GLYADELO", options);
    ASSERT_EQ(viewer.Wait(10s), 1);
    EXPECT_EQ(viewer.output(),
              "Graphics error: Graphics hardware not detected\r\nProgram aborted...\r\n");
  }
  for (const char* not_a_driver_file : {"directory", "link to /dev/zero", "too long"}) {
    SCOPED_TRACE(not_a_driver_file);
    std::filesystem::remove_all(folder.path() / "EGAVGA.BGI");
    const std::string kind = not_a_driver_file;
    if (kind == "directory") std::filesystem::create_directory(folder.path() / "EGAVGA.BGI");
    if (kind == "link to /dev/zero") {
      std::filesystem::create_symlink("/dev/zero", folder.path() / "EGAVGA.BGI");
    }
    if (kind == "too long") {
      kit::WriteFile(folder.path() / "EGAVGA.BGI", kit::Bytes(1 << 20, 0));
    }
    kit::Process viewer("GLYADELO", InFolder(folder, {"PIC.BMN"}));
    ASSERT_EQ(viewer.Wait(10s), 1);
    EXPECT_EQ(viewer.output(),
              "Graphics error: Invalid device driver file (EGAVGA.BGI)\r\nProgram aborted...\r\n");
  }
}

TEST(KolobrodTerminal, NoDriverFileOrNoDisplayGiveTheTwoLinesAfterCalibration) {
  TempFolder folder;
  const std::string calibrating = "ВЫЧИСЛЕНИЕ КОЭФФИЦЕНТА ЗАМЕДЛЕНИЯ\r\n";
  {
    kit::Process player(Alone(folder, "KOLOBROD"), InFolder(folder, {}));
    ASSERT_EQ(player.Wait(10s), 1);
    EXPECT_EQ(player.output(), calibrating +
                                   "Graphics error: Device driver file not found (EGAVGA.BGI)\r\n"
                                   "Program aborted...\r\n");
  }
  kit::WriteDriverFile(folder.path());
  kit::Options options = InFolder(folder, {});
  options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  options.wrapper = {"sh", "-c", "\"$0\" >out.txt"};  // no display, and no terminal to draw on
  const auto started = std::chrono::steady_clock::now();
  kit::Process player("KOLOBROD", options);
  ASSERT_EQ(player.Wait(10s), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);  // calibration, then at once
  const std::string plain = "ВЫЧИСЛЕНИЕ КОЭФФИЦЕНТА ЗАМЕДЛЕНИЯ\n" + std::string(kNoHardware);
  EXPECT_EQ(kit::ReadFile(folder.path() / "out.txt"), kit::Bytes(plain.begin(), plain.end()));
}

// The terminal screen ------------------------------------------------------

std::uint32_t Rgb(int colour) {
  const formats::palette::Rgb& c = formats::palette::kStandardPalette[colour & 15];
  return std::uint32_t{c.red} << 16 | c.green << 8 | c.blue;
}

// GLYADELO on the picture fixture, with no display, as over SSH into a
// machine without one.
kit::Options NoDisplay(const TempFolder& folder) {
  kit::WriteDriverFile(folder.path());
  kit::WriteFile(folder.path() / "PIC.BMX", kit::PictureFile());
  kit::Options options = InFolder(folder, {"PIC.BMX"});
  options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  return options;
}

const std::string kLeaveCells =
    host::terminal_screen::LeaveSequence(host::terminal_screen::Kind::kCells);
// Cells begin: the terminal cleared in the screen's black, in the colours
// the terminal's environment (the programs' too) says it takes.
const std::string kCellsDrawn =
    host::terminal_screen::CellWriter(host::terminal_screen::CellColoursOfTerminal(), true)
        .Background() +
    "\x1b[2J";

// The terminal answers as kitty does, with a key typed while it answers:
// the picture comes at the whole scale that fits, pixel for pixel, and the
// key typed meanwhile is kept for the program (it ends the wait at once).
TEST(TerminalScreen, KittyGetsThePicturePixelForPixelAndNoKeyIsLost) {
  TempFolder folder;
  kit::Process viewer("GLYADELO", NoDisplay(folder));
  ASSERT_TRUE(viewer.WaitForOutput("\x1b[c", 10s)) << viewer.output();
  viewer.Type(
      "\x1b_Gi=31;OK\x1b\\\x1b[4;1000;1400t"
      "x"
      "\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c");
  ASSERT_EQ(viewer.Wait(10s), 0);
  // What the terminal showed before the program gave it back.
  const std::string leave =
      host::terminal_screen::LeaveSequence(host::terminal_screen::Kind::kKitty);
  ASSERT_TRUE(viewer.output().ends_with(leave));
  const auto shown =
      kit::KittyShows(viewer.output().substr(0, viewer.output().size() - leave.size()));
  ASSERT_TRUE(shown.has_value());
  ASSERT_EQ(shown->width, 1280);
  ASSERT_EQ(shown->height, 960);
  const host::ScreenPixels expected = kit::PictureScreen();
  int wrong = 0;
  for (int y = 0; y < shown->height; ++y) {
    for (int x = 0; x < shown->width; ++x) {
      wrong += shown->At(x, y) != Rgb(expected[(y / 2) * host::kScreenWidth + x / 2]);
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(viewer.TerminalCooked());
}

// Every way out gives the terminal back: its main screen, cursor, line
// wrapping, colours and modes, also from a question the terminal has not
// answered yet.
TEST(TerminalScreen, EveryWayOutGivesTheTerminalBack) {
  const struct {
    const char* way;
    bool answered;
    std::string typed;
    int signal_number;
    int exit_code;
  } cases[] = {
      {"a key", true, "q", 0, 0},
      {"Ctrl-C", true, "\x03", 0, 255},
      {"SIGTERM", true, "", SIGTERM, 128 + SIGTERM},
      {"SIGHUP", true, "", SIGHUP, 128 + SIGHUP},
      {"SIGQUIT", true, "", SIGQUIT, 128 + SIGQUIT},
      {"SIGTERM at the question", false, "", SIGTERM, 128 + SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    TempFolder folder;
    kit::Process viewer("GLYADELO", NoDisplay(folder));
    ASSERT_TRUE(viewer.WaitForOutput("\x1b[c", 10s));
    if (c.answered) {
      viewer.Type("\x1b[?1;2c");  // a terminal of no pictures: cells
      ASSERT_TRUE(viewer.WaitForOutput(kCellsDrawn, 10s));
    }
    viewer.Type(c.typed);
    if (c.signal_number != 0) kill(viewer.pid(), c.signal_number);
    ASSERT_EQ(viewer.Wait(10s), c.exit_code);
    const std::string& output = viewer.output();
    const std::size_t left = output.rfind(kLeaveCells);
    ASSERT_NE(left, std::string::npos);
    EXPECT_EQ(output.find("48;", left), std::string::npos);  // no cell drawn after it
    if (c.typed == "\x03") {
      EXPECT_NE(output.find("^C", left), std::string::npos);
    }
    EXPECT_TRUE(viewer.TerminalCooked());
  }
}

// A terminal that lies, played here: whatever sizes it claims, the screen
// comes at what a screen can be (each size believed up to what a screen
// has, the picture's scale and the grid of cells capped), within memory a
// person has, and a key ends it.
TEST(TerminalScreen, ClaimsPastWhatAScreenCanBeCostLittle) {
  const std::string kCells = kCellsDrawn, kSixels = "\x1bP0;1;0q", kKitty = "\x1b_Ga=T";
  const struct {
    const char* what;
    std::string replies;
    std::string shown;
    unsigned short rows = 25, columns = 80;
  } cases[] = {
      {"a cell of 100000 x 100000 pixels, sixels", "\x1b[6;100000;100000t\x1b[?62;4c", kSixels},
      {"a cell of 2^31 - 1 pixels", "\x1b[6;2147483647;2147483647t\x1b[?62;4c", kSixels},
      {"a cell of 10^9 pixels", "\x1b[6;1000000000;1000000000t\x1b[?62;4c", kSixels},
      {"a cell of 10^12 pixels, too large to read",
       "\x1b[6;1000000000000;1000000000000t\x1b[?62;4c", kCells},
      {"a text area of a negative size", "\x1b[4;-480;-640t\x1b[?62;4c", kCells},
      {"a text area of 65535 x 65535 pixels, sixels of no largest size",
       "\x1b[4;65535;65535t\x1b[?62;4c", kSixels},
      {"a text area of 65535 x 65535 pixels, kitty",
       "\x1b_Gi=31;OK\x1b\\\x1b[4;65535;65535t\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c", kKitty},
      {"65535 x 65535 cells", "\x1b[?1;2c", kCells, 65535, 65535},
      {"2000 x 6000 cells", "\x1b[?1;2c", kCells, 2000, 6000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    kit::Options options = NoDisplay(folder);
    options.rows = c.rows;
    options.columns = c.columns;
    kit::Process viewer("GLYADELO", options);
    ASSERT_TRUE(viewer.WaitForOutput("\x1b[c", 10s));
    viewer.Type(c.replies);
    ASSERT_TRUE(viewer.WaitForOutput(c.shown, 20s)) << viewer.output().size() << " bytes";
    viewer.Type("q");
    ASSERT_EQ(viewer.Wait(20s), 0);
    EXPECT_LT(viewer.usage().ru_maxrss, 512 * 1024);  // in KiB
    EXPECT_TRUE(viewer.TerminalCooked());
  }
}

// A reply that never ends is swallowed, however long it runs, never taken
// as keys; Enter (or any control a reply never holds) is the key again.
TEST(TerminalScreen, AReplyThatNeverEndsIsNoKeys) {
  TempFolder folder;
  kit::Process viewer("GLYADELO", NoDisplay(folder));
  ASSERT_TRUE(viewer.WaitForOutput("\x1b[c", 10s));
  viewer.Type("\x1bP>|an answer without end");
  // No device attributes come: after its wait, the program draws cells,
  // while the string goes on.
  ASSERT_TRUE(viewer.WaitForOutput(kCellsDrawn, 10s));
  viewer.Type(std::string(3000, 'q'));
  ASSERT_FALSE(viewer.WaitForOutput(kLeaveCells, 500ms));  // still showing its picture
  viewer.Type("\r");
  ASSERT_EQ(viewer.Wait(10s), 0);
  EXPECT_TRUE(viewer.TerminalCooked());
}

// Ctrl-Z where no shell can stop the program (its own terminal, as under
// "ssh -t host GLYADELO"): the kernel drops the stop, and the picture is
// drawn again instead of vanishing while the program runs unseen.
TEST(TerminalScreen, CtrlZWithNoShellToStopItKeepsThePicture) {
  TempFolder folder;
  kit::Process viewer("GLYADELO", NoDisplay(folder));
  ASSERT_TRUE(viewer.WaitForOutput("\x1b[c", 10s));
  viewer.Type("\x1b[?1;2c");
  ASSERT_TRUE(viewer.WaitForNext(kCellsDrawn, 10s));
  viewer.Type("\x1a");
  ASSERT_TRUE(viewer.WaitForNext(kLeaveCells, 5s));  // the terminal given back for the stop
  EXPECT_TRUE(viewer.WaitForNext(kCellsDrawn, 5s));  // and taken again, drawn
  viewer.Type("q");
  ASSERT_EQ(viewer.Wait(10s), 0);
  EXPECT_TRUE(viewer.TerminalCooked());
}

// With a job-control shell, Ctrl-Z stops the program and gives the
// terminal back; "kill %1" ends it at once, though it is continued in the
// background, without it touching the terminal that is the shell's now.
TEST(TerminalScreen, CtrlZStopsForTheShellAndKillEndsItThere) {
  if (std::system("command -v bash >/dev/null") != 0) GTEST_SKIP() << "needs bash";
  TempFolder folder;
  kit::Options options = NoDisplay(folder);
  options.args = {"--norc", "--noprofile", "-i"};
  options.from_path = true;
  options.environment.push_back("PS1=$ ");
  options.environment.push_back(
      "PATH=" + std::filesystem::path(kit::BinPath("GLYADELO")).parent_path().string() + ":" +
      std::getenv("PATH"));
  kit::Process shell("bash", options);
  ASSERT_TRUE(shell.WaitForOutput("$ ", 10s));
  shell.Type("GLYADELO PIC.BMX\r");
  ASSERT_TRUE(shell.WaitForNext("\x1b[c", 10s));
  shell.Type("\x1b[?1;2c");
  ASSERT_TRUE(shell.WaitForNext(kCellsDrawn, 10s));
  while (shell.ReadAvailable(500)) {
  }  // the screen drawn whole: the program waits for a key
  shell.Type("\x1a");
  ASSERT_TRUE(shell.WaitForNext("Stopped", 5s)) << kit::Escaped(shell.output());
  const std::size_t stopped = shell.output().size();
  // bash notes a stopped job's continuing only when it next hears of its
  // children: a "wait" at once can find the job still stopped, and give
  // 148 however soon the program then ends. It says how the job ended
  // once it has heard, here while it sleeps.
  shell.Type("kill %1; sleep 1\r");
  ASSERT_TRUE(shell.WaitForNext("Terminated", 10s)) << kit::Escaped(shell.output());
  const std::string after = shell.output().substr(stopped);
  EXPECT_EQ(after.find("Stopped"), std::string::npos) << kit::Escaped(after);
  EXPECT_EQ(after.find("\x1b[2J"), std::string::npos);  // nothing drawn over the shell's lines
  shell.Type("exit\r");
  shell.Wait(10s);
}

using kit::Distance;
using kit::Lab;

Lab OkLab(double red, double green, double blue) {
  return kit::OkLabOfSrgb(red, green, blue);
}

double Linear(int level) {
  const double v = level / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Encoded(double linear) {
  return 255 * (linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055);
}

Lab OkLab(std::uint32_t rgb) {
  return OkLab(rgb >> 16 & 255, rgb >> 8 & 255, rgb & 255);
}

// Colours 16 to 255 of xterm's 256: a 6 x 6 x 6 cube, then 24 greys.
std::uint32_t Xterm256(int n) {
  if (n >= 232) {
    const std::uint32_t grey = 8 + 10 * (n - 232);
    return grey << 16 | grey << 8 | grey;
  }
  constexpr std::uint32_t kSteps[] = {0, 95, 135, 175, 215, 255};
  n -= 16;
  return kSteps[n / 36] << 16 | kSteps[n / 6 % 6] << 8 | kSteps[n % 6];
}

// BMN_SCREEN=terminal takes the terminal where a window could open.
TEST(TerminalScreen, TheVariableChoosesTheTerminalWhereADisplayIs) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (Xvfb)";
  TempFolder folder;
  kit::Options options = NoDisplay(folder);
  options.unset.clear();
  options.environment.push_back("BMN_SCREEN=terminal");
  kit::Process viewer("GLYADELO", options);
  ASSERT_TRUE(viewer.WaitForOutput("\x1b[c", 10s)) << viewer.output();
  viewer.Type("\x1b[?1;2c");
  ASSERT_TRUE(viewer.WaitForOutput(kCellsDrawn, 10s));
  viewer.Type(" ");
  EXPECT_EQ(viewer.Wait(10s), 0);
}

// What tmux shows, read back with its colours (tmux carries them from
// line to line): each cell's upper and lower pixel, as 0xRRGGBB.
std::vector<std::vector<std::uint32_t>> PaneHalves(const std::string& capture, int rows,
                                                   int columns) {
  std::string lines;
  for (char c : capture) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const auto cells = kit::CellsShown(lines, rows, columns);
  std::vector<std::vector<std::uint32_t>> halves(2 * rows, std::vector<std::uint32_t>(columns));
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const kit::HalfCells& cell = cells[static_cast<std::size_t>(y) * columns + x];
      halves[2 * y][x] = Xterm256(std::max(cell.upper, 16));
      halves[2 * y + 1][x] = Xterm256(std::max(cell.lower, 16));
    }
  }
  return halves;
}

// GLYADELO showing PIC.BMX in a 100 x 40 tmux pane of its own, run by
// `shell` (which is given the program's command line): what the pane shows
// once the picture's white stem is in it (its cells with their colours,
// spaces at the ends of lines too). The program's exit code goes to
// exit-code.
std::string ShownInTmux(const std::string& tmux, const std::string& shell) {
  const std::string program = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                              kit::BinPath("GLYADELO") + " PIC.BMX; echo $? > exit-code; sleep 60";
  if (std::system(
          (tmux + "new-session -d -x 100 -y 40 '" + shell + " \"" + program + "\"'").c_str()) !=
      0) {
    return "";
  }
  std::string capture;
  for (int tries = 0; tries < 50 && capture.find(";5;231m") == std::string::npos; ++tries) {
    std::this_thread::sleep_for(200ms);
    capture = kit::Capture(tmux + "capture-pane -e -p -N");
  }
  std::this_thread::sleep_for(300ms);
  return kit::Capture(tmux + "capture-pane -e -p -N");
}

// The cells in tmux, read back with capture-pane: each half cell has the
// colour of the picture's area it covers, as near to the eye as the 256
// colours allow; a key sent to the pane ends the program.
TEST(TerminalScreen, CellsInTmuxHoldThePictureAtThatSize) {
  if (std::system("command -v tmux >/dev/null") != 0) GTEST_SKIP() << "needs tmux";
  TempFolder folder;
  NoDisplay(folder);
  const std::string tmux = "tmux -S " + (folder.path() / "tmux").string() + " -f /dev/null ";
  const std::string capture = ShownInTmux(tmux, "sh -c");
  EXPECT_EQ(std::system((tmux + "send-keys space").c_str()), 0);

  // 100 x 40 cells of about 1 x 2: the screen fills 100 x 38 of them, from row 1.
  const auto halves = PaneHalves(capture, 40, 100);
  const host::ScreenPixels screen = kit::PictureScreen();
  const double cell_width = 640.0 / 100, half_height = 480.0 / 76;
  double off_total = 0, best_total = 0;
  int plain = 0, plain_wrong = 0;  // half cells of one colour, and those not given their best
  for (int y = 0; y < 76; ++y) {
    for (int x = 0; x < 100; ++x) {
      // The picture's mean in light over the half cell, each pixel by the
      // share it covers.
      double sum[3] = {}, area = 0;
      bool one_colour = true;
      for (int py = static_cast<int>(y * half_height); py < std::ceil((y + 1) * half_height);
           ++py) {
        for (int px = static_cast<int>(x * cell_width); px < std::ceil((x + 1) * cell_width);
             ++px) {
          const double share = (std::min<double>(px + 1, (x + 1) * cell_width) -
                                std::max<double>(px, x * cell_width)) *
                               (std::min<double>(py + 1, (y + 1) * half_height) -
                                std::max<double>(py, y * half_height));
          const std::uint32_t rgb = Rgb(screen[py * host::kScreenWidth + px]);
          one_colour = one_colour &&
                       (area == 0 ||
                        rgb == Rgb(screen[static_cast<int>(y * half_height) * host::kScreenWidth +
                                          static_cast<int>(x * cell_width)]));
          for (int k = 0; k < 3; ++k) sum[k] += share * Linear(rgb >> (16 - 8 * k) & 255);
          area += share;
        }
      }
      const Lab wanted =
          OkLab(Encoded(sum[0] / area), Encoded(sum[1] / area), Encoded(sum[2] / area));
      const double off = Distance(OkLab(halves[2 + y][x]), wanted);  // from the pane's second row
      double best = 1e9;
      for (int n = 16; n < 256; ++n) best = std::min(best, Distance(OkLab(Xterm256(n)), wanted));
      off_total += off;
      best_total += best;
      if (one_colour) {
        ++plain;
        plain_wrong += off > best + 1e-9;
      }
    }
  }
  // A half cell of one colour gets the nearest of the 240 to the eye; the
  // others, their area's mixture, about as near as the 240 allow.
  EXPECT_GT(plain, 1000);
  EXPECT_EQ(plain_wrong, 0);
  EXPECT_LT(off_total / (100 * 76), best_total / (100 * 76) + 0.01);
  std::this_thread::sleep_for(500ms);
  const auto code = kit::ReadFile(folder.path() / "exit-code");
  EXPECT_EQ(std::string(code.begin(), code.end()), "0\n");
  // No question of the program's is left behind as the pane's title.
  const std::string title = kit::Capture(tmux + "display-message -p '#{pane_title}'");
  EXPECT_EQ(title.find("Gi=31"), std::string::npos) << title;
  EXPECT_EQ(std::system((tmux + "kill-server").c_str()), 0);
}

// GNU screen clears to the terminal's own background, whatever colours are
// set, and keeps no alternate screen as it is set up by default: the area
// around the picture is painted black cell by cell, and the program leaves
// a clear screen with the cursor at its top. Read back through tmux.
TEST(TerminalScreen, GnuScreenIsBlackAroundThePictureAndLeftClearAtTheTop) {
  if (std::system("command -v tmux >/dev/null && command -v screen >/dev/null") != 0) {
    GTEST_SKIP() << "needs tmux and GNU screen";
  }
  TempFolder folder;
  NoDisplay(folder);
  const std::string tmux = "tmux -S " + (folder.path() / "tmux").string() + " -f /dev/null ";
  const std::string capture = ShownInTmux(tmux, "screen -c /dev/null sh -c");
  std::string lines;
  for (char c : capture) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // Screen's own last line is its status: 39 rows are the program's.
  const auto cells = kit::CellsShown(lines, 39, 100);
  ASSERT_NE(capture.find(";5;231m"), std::string::npos) << "the picture was not shown";
  int unpainted = 0;
  for (const kit::HalfCells& cell : cells) unpainted += cell.upper < 0 || cell.lower < 0;
  EXPECT_EQ(unpainted, 0);
  EXPECT_EQ(std::system((tmux + "send-keys space").c_str()), 0);
  std::string code;
  for (int tries = 0; tries < 50 && code.empty(); ++tries) {
    std::this_thread::sleep_for(100ms);
    if (std::filesystem::exists(folder.path() / "exit-code")) {
      const auto bytes = kit::ReadFile(folder.path() / "exit-code");
      code.assign(bytes.begin(), bytes.end());
    }
  }
  EXPECT_EQ(code, "0\n");
  EXPECT_EQ(kit::Capture(tmux + "display-message -p '#{cursor_x},#{cursor_y}'"), "0,0\n");
  const std::string after = kit::Capture(tmux + "capture-pane -e -p");
  EXPECT_EQ(after.find("48;"), std::string::npos) << "left painted";
  EXPECT_EQ(std::system((tmux + "kill-server").c_str()), 0);
}

}  // namespace
