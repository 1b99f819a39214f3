// GLYADELO in a real X window (the test command runs Xvfb): what the window
// shows, pixel for pixel, and a key typed into it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "formats/palette.h"
#include "tests/kit/cartoon_tables.h"
#include "tests/kit/e2e_support.h"
#include "tests/kit/fixtures.h"
#include "tests/kit/servers.h"
#include "tests/kit/test_support.h"

namespace {

using namespace std::chrono_literals;
using kit::TempFolder;

std::uint32_t Rgb(int colour) {
  const formats::palette::Rgb& c = formats::palette::kStandardPalette[colour];
  return std::uint32_t{c.red} << 16 | c.green << 8 | c.blue;
}

// The X window of the program `name` that has just started.
std::string FindWindow(const std::string& name = "GLYADELO") {
  std::string window =
      kit::Capture("timeout 10 xdotool search --sync --onlyvisible --class '^" + name + "$'");
  window = window.substr(0, window.find('\n'));
  EXPECT_FALSE(window.empty());
  return window;
}

// Runs `program` with `args` in `folder`, takes a screenshot of its window
// after `shown_after`, then types a key into it; checks the exit code and
// counts the pixels that differ from `expected` (scaled by the window's
// whole-number factor). With `typed_in_terminal`, the program runs in a
// terminal, where those bytes are typed `typed_after` its window opened.
int WrongPixels(const TempFolder& folder, const std::string& program, std::vector<std::string> args,
                std::chrono::milliseconds shown_after, const host::ScreenPixels& expected,
                const std::string& typed_in_terminal = "",
                std::chrono::milliseconds typed_after = {}, std::vector<std::string> wrapper = {}) {
  kit::Options options = kit::InFolder(folder.path(), std::move(args));
  options.wrapper = std::move(wrapper);
  options.pseudo_terminal = !typed_in_terminal.empty();
  kit::Process process(program, options);
  const std::string window = FindWindow(program);
  if (window.empty()) return -1;
  if (!typed_in_terminal.empty()) {
    std::this_thread::sleep_for(typed_after);
    process.Type(typed_in_terminal);
    shown_after -= typed_after;
  }
  std::this_thread::sleep_for(shown_after);
  const auto shot = folder.path() / "shot.xwd";
  EXPECT_EQ(std::system(("xwd -silent -id " + window + " -out " + shot.string()).c_str()), 0);
  EXPECT_EQ(std::system(("xdotool windowfocus --sync " + window + " key space").c_str()), 0);
  EXPECT_EQ(process.Wait(10s), 0);

  const auto image = kit::ReadXwd(shot);
  EXPECT_TRUE(image.has_value());
  if (!image || image->width % host::kScreenWidth != 0) return -1;
  const int scale = image->width / host::kScreenWidth;
  EXPECT_EQ(image->height, host::kScreenHeight * scale);
  int wrong = 0;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const int colour = expected[(y / scale) * host::kScreenWidth + x / scale];
      if (image->pixels[y * image->width + x] != Rgb(colour)) ++wrong;
    }
  }
  if (wrong != 0) kit::WritePpm(*image, "/tmp/" + program + "-window.ppm");
  return wrong;
}

class GlyadeloWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (Xvfb)";
    kit::WriteDriverFile(folder_.path());
  }
  TempFolder folder_;
};

TEST_F(GlyadeloWindow, ShowsThePicturePixelForPixelAndEndsOnAKey) {
  kit::WriteFile(folder_.path() / "PIC.BMX", kit::PictureFile());
  EXPECT_EQ(WrongPixels(folder_, "GLYADELO", {"PIC.BMX"}, 700ms, kit::PictureScreen()), 0)
      << "screenshot left in /tmp/GLYADELO-window.ppm";
  // The same picture through a pipe, as a shell's process substitution gives it.
  EXPECT_EQ(WrongPixels(folder_, "GLYADELO", {}, 700ms, kit::PictureScreen(), "", {},
                        {"bash", "-c", "exec \"$0\" <(cat PIC.BMX)"}),
            0)
      << "screenshot left in /tmp/GLYADELO-window.ppm";
}

// The display server goes away under the window: the program reports it as
// a graphics error and the terminal is as the shell left it.
TEST_F(GlyadeloWindow, ALostDisplayIsAGraphicsErrorOnARestoredTerminal) {
  kit::Xvfb server("800x600x24");
  ASSERT_TRUE(server.started());
  kit::WriteFile(folder_.path() / "PIC.BMX", kit::PictureFile());
  kit::Options options = kit::InFolder(folder_.path(), {"PIC.BMX"});
  options.environment.push_back("DISPLAY=" + server.display());
  kit::Process viewer("GLYADELO", options);
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(viewer.TerminalCooked());
  server.Kill();
  EXPECT_EQ(viewer.Wait(10s), 1);
  EXPECT_NE(viewer.output().find("Graphics error: Graphics I/O error\r\nProgram aborted...\r\n"),
            std::string::npos)
      << kit::Escaped(viewer.output());
  EXPECT_TRUE(viewer.TerminalCooked());
}

TEST_F(GlyadeloWindow, ShowsABmpConvertedByRastron1ThroughTheColourMap) {
  const auto index = [](int x, int row) { return (x / 16 + row / 25 + (x == row) * 7) % 16; };
  kit::WriteFile(folder_.path() / "SLON.BMP", kit::BmpFile(256, 400, 0, index));
  kit::Options options;
  options.folder = folder_.path();
  options.args = {"SLON.BMP"};
  options.pseudo_terminal = false;
  kit::Process rastron1("RASTRON1", options);
  ASSERT_EQ(rastron1.Wait(20s), 0);

  host::ScreenPixels expected{};
  for (int row = 0; row < 400; ++row) {  // the BMP's first row is the bottom line
    for (int x = 0; x < 256; ++x) {
      expected[(479 - row) * host::kScreenWidth + x] = kit::kMap[index(x, row)];
    }
  }
  EXPECT_EQ(WrongPixels(folder_, "GLYADELO", {"SLON.BMX"}, 700ms, expected), 0)
      << "screenshot left in /tmp/GLYADELO-window.ppm";
}

TEST_F(GlyadeloWindow, AReadOnlyPictureIsShown) {
  const auto picture = folder_.path() / "PIC.BMX";
  kit::WriteFile(picture, kit::PictureFile());
  std::filesystem::permissions(picture, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
  kit::Options options = kit::InFolder(folder_.path(), {"PIC.BMX"});
  // Root may write any file: the user nobody may not.
  const std::string binary = kit::AsNobodyWhenRoot(options, folder_.path(), "GLYADELO");
  kit::Process viewer(binary, options);
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty()) << viewer.output();
  EXPECT_EQ(std::system(("xdotool windowfocus --sync " + window + " key space").c_str()), 0);
  EXPECT_EQ(viewer.Wait(10s), 0) << viewer.output();
}

TEST_F(GlyadeloWindow, NeverSmallerThanTheScreenAndCtrlCEndsTheWait) {
  kit::WriteFile(folder_.path() / "PIC.BMX", kit::PictureFile());
  kit::Process viewer("GLYADELO", kit::InFolder(folder_.path(), {"PIC.BMX"}));
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty());
  // Without a window manager the size is refused and the request times out:
  // what matters is the size the window keeps.
  [[maybe_unused]] const int resized =
      std::system(("xdotool windowsize --sync " + window + " 200 150 >/dev/null 2>&1").c_str());
  std::this_thread::sleep_for(300ms);
  const std::string geometry = kit::Capture("xdotool getwindowgeometry " + window);
  int width = 0, height = 0;
  const auto at = geometry.find("Geometry: ");
  ASSERT_NE(at, std::string::npos) << geometry;
  std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height);
  EXPECT_GE(width, host::kScreenWidth);
  EXPECT_GE(height, host::kScreenHeight);
  viewer.Type("\x03");
  ASSERT_EQ(viewer.Wait(10s), 255);
  EXPECT_EQ(viewer.output(), "^C\r\n");
}

TEST_F(GlyadeloWindow, AMissingPictureIsRuntimeError2) {
  kit::Process viewer("GLYADELO", kit::InFolder(folder_.path(), {"NOPE.BMN"}));
  ASSERT_EQ(viewer.Wait(10s), 2);
  EXPECT_TRUE(kit::IsRuntimeErrorReport(viewer.output(), 2)) << viewer.output();
}

using KolobrodWindow = GlyadeloWindow;  // the same display and driver file

// A lone Esc typed in the terminal during the show is dropped with the other
// keys pressed then: the window is still there to be photographed after the
// show, and the key typed into it then ends the program. The screen the
// show leaves is drawn from the test's own tables of the frames and the script.
TEST_F(KolobrodWindow, PlaysTheShowAndEndsOnAKeyAfterIt) {
  // Calibration (1 to 2 s), then 34.7 s of the show.
  EXPECT_EQ(
      WrongPixels(folder_, "KOLOBROD", {}, 38s, kit::cartoon::ScreenAfterTheShow(), "\x1b", 10s), 0)
      << "screenshot left in /tmp/KOLOBROD-window.ppm";
}

}  // namespace

namespace {

// Closing the window during the show ends the program at once, as closing
// its terminal would, with the terminal given back.
TEST_F(KolobrodWindow, ClosingTheWindowDuringTheShowEndsItAtOnce) {
  kit::Process player("KOLOBROD", kit::InFolder(folder_.path()));
  const std::string window = FindWindow("KOLOBROD");
  ASSERT_FALSE(window.empty()) << player.output();
  std::this_thread::sleep_for(3s);  // calibration, then the show
  ASSERT_EQ(std::system((std::string(CLOSE_WINDOW) + " " + window).c_str()), 0);
  EXPECT_EQ(player.Wait(2s), 128 + SIGHUP);
  EXPECT_TRUE(player.TerminalCooked());
}

}  // namespace

namespace {

// The screen colour nearest to `rgb`, or -1 when none is within a step of
// it (sixel colours come as percentages).
int ScreenColourOf(std::uint32_t rgb) {
  for (int colour = 0; colour < 16; ++colour) {
    const std::uint32_t want = Rgb(colour);
    bool near = true;
    for (int shift : {0, 8, 16}) {
      near = near && std::abs(static_cast<int>(want >> shift & 255) -
                              static_cast<int>(rgb >> shift & 255)) <= 3;
    }
    if (near) return colour;
  }
  return -1;
}

// The pixels of `image` that are not `expected`, at the place and whole
// scale where it shows it best; -1 when it is nowhere.
int WrongPixelsWhereShown(const kit::Image& image, const host::ScreenPixels& expected) {
  for (int scale = 3; scale >= 1; --scale) {
    const int width = host::kScreenWidth * scale, height = host::kScreenHeight * scale;
    for (int top = 0; top + height <= image.height; ++top) {
      for (int left = 0; left + width <= image.width; ++left) {
        const auto wrong_at = [&](int x, int y) {
          return ScreenColourOf(image.pixels[(top + y) * image.width + left + x]) !=
                 expected[(y / scale) * host::kScreenWidth + x / scale];
        };
        bool likely = true;  // a grid of pixels first, then every one
        for (int y = 0; likely && y < height; y += height / 16) {
          for (int x = 0; likely && x < width; x += width / 16) likely = !wrong_at(x, y);
        }
        if (!likely) continue;
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) wrong += wrong_at(x, y);
        }
        return wrong;
      }
    }
  }
  return -1;
}

// A program in a real xterm as a VT340 (sixel graphics), on the test's
// display, with no display in its own environment: as over SSH into a
// machine without one. The screen found on the terminal's window until it
// is `expected`, then a key typed into it `key_after` that: what is left
// wrong, and the program's exit code. With `tmux` (a socket), the program
// runs in tmux inside the xterm, tmux passing strings on to it.
struct XtermRun {
  int wrong = -1;
  std::string exit_code;
  std::string sanitizers_said;  // what a sanitized build reported, which the xterm's screen lost
};

// A sanitized build's reports go to files in the folder (where they are set
// at all), not to the xterm's screen, which ends with it.
const std::string kSanitizerLogs =
    "[ -n \"$ASAN_OPTIONS\" ] && export ASAN_OPTIONS=\"$ASAN_OPTIONS:log_path=$PWD/sanitizer\"; "
    "[ -n \"$UBSAN_OPTIONS\" ] && export "
    "UBSAN_OPTIONS=\"$UBSAN_OPTIONS:log_path=$PWD/sanitizer\"; ";

XtermRun RunInXterm(const TempFolder& folder, const std::string& program,
                    std::vector<std::string> args, const host::ScreenPixels& expected,
                    std::chrono::seconds first_look, std::chrono::seconds limit,
                    std::chrono::seconds key_after = 0s, const std::string& before = "",
                    const std::string& tmux = "") {
  kit::Options options = kit::InFolder(folder.path(), std::move(args));
  options.pseudo_terminal = false;
  options.wrapper = {
      "xterm",
      "-ti",
      "vt340",
      "-class",
      "BmnXterm",
      "-geometry",
      "110x40+0+0",
      "-e",
      "sh",
      "-c",
      before + (tmux.empty()
                    ? kSanitizerLogs +
                          "env -u DISPLAY -u WAYLAND_DISPLAY \"$0\" \"$@\"; echo $? > exit-code"
                    : "tmux -S " + tmux + " -f /dev/null new-session \"tmux -S " + tmux +
                          " set -g allow-passthrough on; env -u DISPLAY -u WAYLAND_DISPLAY $0 "
                          "$*; echo \\$? > exit-code\"")};
  kit::Process xterm(program, options);
  XtermRun run;
  const std::string window = FindWindow("BmnXterm");
  if (window.empty()) return run;
  std::this_thread::sleep_for(first_look);
  const auto shot = folder.path() / "xterm.xwd";
  const auto end = std::chrono::steady_clock::now() + limit;
  std::optional<kit::Image> image;
  while (std::chrono::steady_clock::now() < end) {
    if (std::system(("xwd -silent -id " + window + " -out " + shot.string()).c_str()) == 0) {
      image = kit::ReadXwd(shot);
      if (image && (run.wrong = WrongPixelsWhereShown(*image, expected)) == 0) break;
    }
    std::this_thread::sleep_for(200ms);
  }
  if (run.wrong != 0 && image) kit::WritePpm(*image, "/tmp/" + program + "-xterm.ppm");
  std::this_thread::sleep_for(key_after);
  EXPECT_EQ(std::system(("xdotool windowfocus --sync " + window + " key space").c_str()), 0);
  EXPECT_TRUE(xterm.Wait(10s).has_value());
  const auto code = kit::ReadFile(folder.path() / "exit-code");
  run.exit_code.assign(code.begin(), code.end());
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    if (entry.path().filename().string().rfind("sanitizer", 0) != 0) continue;
    const auto said = kit::ReadFile(entry.path());
    run.sanitizers_said.append(said.begin(), said.end());
  }
  return run;
}

class TerminalScreenXterm : public GlyadeloWindow {
 protected:
  void SetUp() override {
    GlyadeloWindow::SetUp();
    if (std::system("command -v xterm >/dev/null") != 0) GTEST_SKIP() << "needs xterm";
  }
};

TEST_F(TerminalScreenXterm, GlyadeloShowsThePictureInSixelsColourForColour) {
  kit::WriteFile(folder_.path() / "PIC.BMX", kit::PictureFile());
  const XtermRun run = RunInXterm(folder_, "GLYADELO", {"PIC.BMX"}, kit::PictureScreen(), 0s, 10s);
  EXPECT_EQ(run.wrong, 0) << "the terminal's window left in /tmp/GLYADELO-xterm.ppm";
  EXPECT_EQ(run.exit_code, "0\n") << run.sanitizers_said;
}

// In tmux that passes strings on (allow-passthrough), the sixels go
// through it to the xterm it runs in, placed at the pane's cells there.
TEST_F(TerminalScreenXterm, GlyadeloInTmuxShowsThePictureThroughIt) {
  if (std::system("command -v tmux >/dev/null") != 0) GTEST_SKIP() << "needs tmux";
  kit::WriteFile(folder_.path() / "PIC.BMX", kit::PictureFile());
  const std::string socket = (folder_.path() / "tmux").string();
  const XtermRun run =
      RunInXterm(folder_, "GLYADELO", {"PIC.BMX"}, kit::PictureScreen(), 0s, 10s, 0s, "", socket);
  EXPECT_EQ(run.wrong, 0) << "the terminal's window left in /tmp/GLYADELO-xterm.ppm";
  EXPECT_EQ(run.exit_code, "0\n") << run.sanitizers_said;  // and tmux gone with its one pane
}

// xterm left in sixel display mode (DECSDM) by a program before would put
// every changed band of the show at its top-left corner: the mode is set
// for the drawing.
TEST_F(TerminalScreenXterm, KolobrodSetsTheSixelModeItNeeds) {
  const XtermRun run = RunInXterm(folder_, "KOLOBROD", {}, kit::cartoon::ScreenAfterTheShow(), 34s,
                                  20s, 3s, "printf '\\033[?80h'; ");
  EXPECT_EQ(run.wrong, 0) << "the terminal's window left in /tmp/KOLOBROD-xterm.ppm";
  EXPECT_EQ(run.exit_code, "0\n") << run.sanitizers_said;
}

TEST_F(TerminalScreenXterm, KolobrodPlaysItsShowToTheLastScreen) {
  // Calibration (1 to 2 s), then 34.7 s of the show; the last screen comes
  // a moment before the wait for a key, which drops the keys before it.
  const XtermRun run =
      RunInXterm(folder_, "KOLOBROD", {}, kit::cartoon::ScreenAfterTheShow(), 34s, 20s, 3s);
  EXPECT_EQ(run.wrong, 0) << "the terminal's window left in /tmp/KOLOBROD-xterm.ppm";
  EXPECT_EQ(run.exit_code, "0\n") << run.sanitizers_said;
}

}  // namespace
