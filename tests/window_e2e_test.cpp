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
#include <thread>

#include "formats/palette.h"
#include "tests/cartoon_tables.h"
#include "tests/fixtures.h"
#include "tests/kit/e2e_support.h"
#include "tests/kit/servers.h"
#include "tests/kit/test_support.h"

namespace {

using namespace std::chrono_literals;
using testing_support::TempFolder;

std::uint32_t Rgb(int colour) {
  const palette::Rgb& c = palette::kStandardPalette[colour];
  return std::uint32_t{c.red} << 16 | c.green << 8 | c.blue;
}

// The X window of the program `name` that has just started.
std::string FindWindow(const std::string& name = "GLYADELO") {
  std::string window =
      e2e::Capture("timeout 10 xdotool search --sync --onlyvisible --class '^" + name + "$'");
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
                std::chrono::milliseconds shown_after, const host::Screen& expected,
                const std::string& typed_in_terminal = "",
                std::chrono::milliseconds typed_after = {}, std::vector<std::string> wrapper = {}) {
  e2e::Options options = e2e::InFolder(folder.path(), std::move(args));
  options.wrapper = std::move(wrapper);
  options.pseudo_terminal = !typed_in_terminal.empty();
  e2e::Process process(program, options);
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

  const auto image = e2e::ReadXwd(shot);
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
  if (wrong != 0) e2e::WritePpm(*image, "/tmp/" + program + "-window.ppm");
  return wrong;
}

class GlyadeloWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (Xvfb)";
    testing_support::WriteDriverFile(folder_.path());
  }
  TempFolder folder_;
};

TEST_F(GlyadeloWindow, ShowsThePicturePixelForPixelAndEndsOnAKey) {
  testing_support::WriteFile(folder_.path() / "PIC.BMX", fixtures::PictureFile());
  EXPECT_EQ(WrongPixels(folder_, "GLYADELO", {"PIC.BMX"}, 700ms, fixtures::PictureScreen()), 0)
      << "screenshot left in /tmp/GLYADELO-window.ppm";
  // The same picture through a pipe, as a shell's process substitution gives it.
  EXPECT_EQ(WrongPixels(folder_, "GLYADELO", {}, 700ms, fixtures::PictureScreen(), "", {},
                        {"bash", "-c", "exec \"$0\" <(cat PIC.BMX)"}),
            0)
      << "screenshot left in /tmp/GLYADELO-window.ppm";
}

// The display server goes away under the window: the program reports it as
// a graphics error and the terminal is as the shell left it.
TEST_F(GlyadeloWindow, ALostDisplayIsAGraphicsErrorOnARestoredTerminal) {
  kit::Xvfb server("800x600x24");
  ASSERT_TRUE(server.started());
  testing_support::WriteFile(folder_.path() / "PIC.BMX", fixtures::PictureFile());
  e2e::Options options = e2e::InFolder(folder_.path(), {"PIC.BMX"});
  options.environment.push_back("DISPLAY=" + server.display());
  e2e::Process viewer("GLYADELO", options);
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(viewer.TerminalCooked());
  server.Kill();
  EXPECT_EQ(viewer.Wait(10s), 1);
  EXPECT_NE(viewer.output().find("Graphics error: Graphics I/O error\r\nProgram aborted...\r\n"),
            std::string::npos)
      << testing_support::Escaped(viewer.output());
  EXPECT_TRUE(viewer.TerminalCooked());
}

TEST_F(GlyadeloWindow, ShowsABmpConvertedByRastron1ThroughTheColourMap) {
  const auto index = [](int x, int row) { return (x / 16 + row / 25 + (x == row) * 7) % 16; };
  testing_support::WriteFile(folder_.path() / "SLON.BMP", fixtures::BmpFile(256, 400, 0, index));
  e2e::Options options;
  options.folder = folder_.path();
  options.args = {"SLON.BMP"};
  options.pseudo_terminal = false;
  e2e::Process rastron1("RASTRON1", options);
  ASSERT_EQ(rastron1.Wait(20s), 0);

  host::Screen expected{};
  for (int row = 0; row < 400; ++row) {  // the BMP's first row is the bottom line
    for (int x = 0; x < 256; ++x) {
      expected[(479 - row) * host::kScreenWidth + x] = fixtures::kMap[index(x, row)];
    }
  }
  EXPECT_EQ(WrongPixels(folder_, "GLYADELO", {"SLON.BMX"}, 700ms, expected), 0)
      << "screenshot left in /tmp/GLYADELO-window.ppm";
}

TEST_F(GlyadeloWindow, AReadOnlyPictureIsShown) {
  const auto picture = folder_.path() / "PIC.BMX";
  testing_support::WriteFile(picture, fixtures::PictureFile());
  std::filesystem::permissions(picture, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
  e2e::Options options = e2e::InFolder(folder_.path(), {"PIC.BMX"});
  // Root may write any file: the user nobody may not.
  const std::string binary = e2e::AsNobodyWhenRoot(options, folder_.path(), "GLYADELO");
  e2e::Process viewer(binary, options);
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty()) << viewer.output();
  EXPECT_EQ(std::system(("xdotool windowfocus --sync " + window + " key space").c_str()), 0);
  EXPECT_EQ(viewer.Wait(10s), 0) << viewer.output();
}

TEST_F(GlyadeloWindow, NeverSmallerThanTheScreenAndCtrlCEndsTheWait) {
  testing_support::WriteFile(folder_.path() / "PIC.BMX", fixtures::PictureFile());
  e2e::Process viewer("GLYADELO", e2e::InFolder(folder_.path(), {"PIC.BMX"}));
  const std::string window = FindWindow();
  ASSERT_FALSE(window.empty());
  // Without a window manager the size is refused and the request times out:
  // what matters is the size the window keeps.
  [[maybe_unused]] const int resized =
      std::system(("xdotool windowsize --sync " + window + " 200 150 >/dev/null 2>&1").c_str());
  std::this_thread::sleep_for(300ms);
  const std::string geometry = e2e::Capture("xdotool getwindowgeometry " + window);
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
  e2e::Process viewer("GLYADELO", e2e::InFolder(folder_.path(), {"NOPE.BMN"}));
  ASSERT_EQ(viewer.Wait(10s), 2);
  EXPECT_TRUE(testing_support::IsRuntimeErrorReport(viewer.output(), 2)) << viewer.output();
}

// The screen the script leaves, drawn from the test's own tables of the
// frames and the script.
host::Screen ScreenAfterTheShow() {
  host::Screen screen{};
  const auto offsets = cartoon::Offsets();
  for (const cartoon::Step& step : cartoon::Steps()) {
    cartoon::Draw(screen, step.frame, offsets[step.frame], step.x, step.y);
  }
  return screen;
}

using KolobrodWindow = GlyadeloWindow;  // the same display and driver file

// A lone Esc typed in the terminal during the show is dropped with the other
// keys pressed then: the window is still there to be photographed after the
// show, and the key typed into it then ends the program.
TEST_F(KolobrodWindow, PlaysTheShowAndEndsOnAKeyAfterIt) {
  // Calibration (1 to 2 s), then 34.7 s of the show.
  EXPECT_EQ(WrongPixels(folder_, "KOLOBROD", {}, 38s, ScreenAfterTheShow(), "\x1b", 10s), 0)
      << "screenshot left in /tmp/KOLOBROD-window.ppm";
}

}  // namespace

namespace {

// Closing the window during the show ends the program at once, as closing
// its terminal would, with the terminal given back.
TEST_F(KolobrodWindow, ClosingTheWindowDuringTheShowEndsItAtOnce) {
  e2e::Process player("KOLOBROD", e2e::InFolder(folder_.path()));
  const std::string window = FindWindow("KOLOBROD");
  ASSERT_FALSE(window.empty()) << player.output();
  std::this_thread::sleep_for(3s);  // calibration, then the show
  ASSERT_EQ(std::system((std::string(CLOSE_WINDOW) + " " + window).c_str()), 0);
  EXPECT_EQ(player.Wait(2s), 128 + SIGHUP);
  EXPECT_TRUE(player.TerminalCooked());
}

}  // namespace
