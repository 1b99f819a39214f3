// The graphics layer: start-up results, lines with both ends, clipping.
#include "dos/graphics.h"

#include <gtest/gtest.h>

#include "dos/helpers.h"
#include "tests/kit/test_support.h"

namespace {

using kit::RunScripted;
using kit::TempFolder;

// Filled inside the scripted program, so a test can check pixels with Pixel after RunScripted has
// returned.
host::ScreenPixels drawn;  // the screen as the last program left it

// Pixels lie row by row with no bounds check, so on a 640-wide screen Pixel(3, 5) reads element
// 3203.
int Pixel(int x, int y) {
  return drawn[y * host::kScreenWidth + x];
}

// The status is taken while the program still runs; 99 comes back if the program ends before
// reaching GraphStatus.
int InitStatus(host::ScriptedHost& host) {
  int status = 99;
  RunScripted(host, [&] {
    int driver = dos::gfx::kAutoDetect, mode = 0;
    dos::gfx::InitGraph(driver, mode, "");
    status = dos::gfx::GraphStatus();
  });
  return status;
}

TEST(InitGraph, NeedsOurDriverFileAndADisplay) {
  TempFolder folder;
  host::ScriptedHost no_driver;
  EXPECT_EQ(InitStatus(no_driver), -3);
  EXPECT_FALSE(no_driver.display_open());

  // The cases share one folder and build on each other: a file of zeros is found but refused,
  // which turns -3 into -4.
  kit::WriteFile("EGAVGA.BGI", kit::Bytes(64, 0));
  host::ScriptedHost wrong_driver;
  EXPECT_EQ(InitStatus(wrong_driver), -4);

  // With a good driver in place, only the absent display is left to fail.
  kit::WriteDriverFile();
  host::ScriptedHost no_display;
  no_display.SetDisplayAvailable(false);
  EXPECT_EQ(InitStatus(no_display), -2);

  host::ScriptedHost fine;
  int status_after_read = 99;
  RunScripted(fine, [&] {
    int driver = dos::gfx::kAutoDetect, mode = 0;
    dos::gfx::InitGraph(driver, mode, "");
    EXPECT_EQ(dos::gfx::GraphStatus(), 0);
    EXPECT_EQ(driver, dos::gfx::kVga);
    EXPECT_TRUE(fine.display_open());
    EXPECT_EQ(fine.display_title(), "TEST");
    // A line from the start point to itself still sets one pixel, which shows both defaults at
    // once.
    dos::gfx::DrawLineTo(0, 0);  // default pen colour 15 at the current point (0, 0)
    EXPECT_EQ(dos::gfx::ScreenPixels()[0], 15);
    EXPECT_EQ(dos::gfx::ScreenMaxY(), 479);
    dos::gfx::CloseGraphics();
    dos::gfx::CloseGraphics();  // a second time: not installed
    status_after_read = dos::gfx::GraphStatus();
  });
  EXPECT_EQ(status_after_read, -1);
}

TEST(InitGraph, StatusTexts) {
  // The last case, -15, gets the general text with its number in it.
  const std::pair<int, const char*> cases[] = {
      {0, "No error"},
      {-1, "(BGI) graphics not installed"},
      {-2, "Graphics hardware not detected"},
      {-3, "Device driver file not found (EGAVGA.BGI)"},
      {-4, "Invalid device driver file (EGAVGA.BGI)"},
      {-10, "Invalid graphics mode for selected driver"},
      {-18, "Invalid version"},
      {-15, "Graphics error (-15)"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(dos::gfx::GraphStatusText(code), text);
}

TEST(StartGraphics, MissingDriverGivesTwoLinesAndExitCode1) {
  TempFolder folder;
  host::ScriptedHost host;
  EXPECT_EQ(RunScripted(host, dos::StartGraphics), 1);
  EXPECT_EQ(host.console(),
            "Graphics error: Device driver file not found (EGAVGA.BGI)\r\nProgram aborted...\r\n");
}

TEST(Lines, BothEndsDrawnAndClippedNotWrapped) {
  host::ScriptedHost host;
  RunScripted(host, [] {
    dos::gfx::SetPenColor(4);
    dos::gfx::DrawLine(3, 5, 3, 5);  // zero length: one pixel
    dos::gfx::SetPenColor(2);
    dos::gfx::MovePenTo(630, 10);
    dos::gfx::DrawLineTo(700, 10);  // runs off the right edge
    dos::gfx::SetPenColor(9);
    dos::gfx::DrawLine(-5, 20, 5, 20);
    dos::gfx::SetPenColor(14);
    dos::gfx::DrawLine(636, 30, 644, 34);  // a slope off the edge
    dos::gfx::DrawLine(10, 470, 10, 490);  // off the bottom
    drawn = dos::gfx::ScreenPixels();
  });
  EXPECT_EQ(Pixel(3, 5), 4);
  // Colours are never negative, so a zero sum means all four neighbours are blank.
  EXPECT_EQ(Pixel(2, 5) + Pixel(4, 5) + Pixel(3, 4) + Pixel(3, 6), 0);
  for (int x = 630; x < 640; ++x) EXPECT_EQ(Pixel(x, 10), 2) << x;
  EXPECT_EQ(Pixel(0, 11), 0);  // nothing wrapped onto the next line
  for (int x = 0; x <= 5; ++x) EXPECT_EQ(Pixel(x, 20), 9) << x;
  EXPECT_EQ(Pixel(639, 19), 0);
  EXPECT_EQ(Pixel(636, 30), 14);
  // Where columns 640 to 642 would fall if x wrapped round within its own line.
  EXPECT_EQ(Pixel(0, 32) + Pixel(1, 32) + Pixel(2, 33), 0);
  EXPECT_EQ(Pixel(10, 479), 14);
  EXPECT_EQ(Pixel(10, 0), 0);
}

}  // namespace
