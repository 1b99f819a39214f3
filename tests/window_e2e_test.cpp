// GLYADELO in a real X window (the test command runs Xvfb): what the window
// shows, pixel for pixel, and a key typed into it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "e2e_support.h"
#include "fixtures.h"
#include "palette.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using testing_support::TempFolder;

std::uint32_t Rgb(int colour) {
  const host::Rgb& c = gfx::kStandardPalette[colour];
  return std::uint32_t{c.red} << 16 | c.green << 8 | c.blue;
}

TEST(GlyadeloWindow, ShowsThePicturePixelForPixelAndEndsOnAKey) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (Xvfb)";
  TempFolder folder;
  testing_support::WriteDriverFile(folder.path());
  testing_support::WriteFile(folder.path() / "PIC.BMX", fixtures::PictureFile());
  e2e::Options options;
  options.folder = folder.path();
  options.args = {"PIC.BMX"};
  options.pseudo_terminal = false;
  // The GL driver that the window loads and unloads keeps allocations that
  // LeakSanitizer cannot attribute; memory errors are still caught.
  options.environment = {"SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"};
  e2e::Process viewer("GLYADELO", options);

  std::string window =
      e2e::Capture("timeout 10 xdotool search --sync --onlyvisible --class '^GLYADELO$'");
  window = window.substr(0, window.find('\n'));
  ASSERT_FALSE(window.empty());
  std::this_thread::sleep_for(700ms);  // drawn and shown at the key wait
  const auto shot = folder.path() / "shot.xwd";
  std::system(("xwd -silent -id " + window + " -out " + shot.string()).c_str());
  const auto image = e2e::ReadXwd(shot);
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->width % host::kScreenWidth, 0);
  const int scale = image->width / host::kScreenWidth;
  ASSERT_EQ(image->height, host::kScreenHeight * scale);
  const host::Screen expected = fixtures::PictureScreen();
  int wrong = 0;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const int colour = expected[(y / scale) * host::kScreenWidth + x / scale];
      if (image->pixels[y * image->width + x] != Rgb(colour)) ++wrong;
    }
  }
  if (wrong != 0) e2e::WritePpm(*image, "/tmp/glyadelo-window.ppm");
  EXPECT_EQ(wrong, 0) << "screenshot left in /tmp/glyadelo-window.ppm";

  std::system(("xdotool windowfocus --sync " + window + " key space").c_str());
  EXPECT_EQ(viewer.Wait(10s), 0);
}

}  // namespace
