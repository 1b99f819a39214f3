// GLYADELO as a person runs it in a UTF-8 terminal.
#include <gtest/gtest.h>

#include <thread>

#include "tests/kit/e2e_support.h"
#include "tests/kit/test_support.h"

namespace {

using namespace std::chrono_literals;
using testing_support::TempFolder;

e2e::Options InFolder(const TempFolder& folder, std::vector<std::string> args,
                      std::vector<std::string> environment = {}) {
  e2e::Options options = e2e::InFolder(folder.path(), std::move(args));
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  return options;
}

TEST(GlyadeloTerminal, UsageTextAsAUtf8TerminalShowsIt) {
  TempFolder folder;
  e2e::Process viewer("GLYADELO", InFolder(folder, {}));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(viewer.Wait(20s), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 5s);  // the tone lasts 5 s
  EXPECT_EQ(viewer.output(), testing_support::kGlyadeloUsage);
}

TEST(GlyadeloTerminal, GraphicsStartFailures) {
  TempFolder folder;
  testing_support::WriteFile(folder.path() / "PIC.BMN", {0, 0});
  {
    e2e::Process viewer("GLYADELO", InFolder(folder, {"PIC.BMN"}));
    ASSERT_EQ(viewer.Wait(10s), 1);
    EXPECT_EQ(viewer.output(),
              "Graphics error: Device driver file not found (EGAVGA.BGI)\r\n"
              "Program aborted...\r\n");
  }
  testing_support::WriteDriverFile(folder.path());
  {
    // An SSH login without X: the library's invisible stand-in drivers are
    // no display, and nothing of the library reaches standard error.
    e2e::Options options = InFolder(folder, {"PIC.BMN"});
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    options.wrapper = {"sh", "-c", "\"$0\" \"$@\" 2>stderr.txt"};
    const auto started = std::chrono::steady_clock::now();
    e2e::Process viewer("GLYADELO", options);
    ASSERT_EQ(viewer.Wait(10s), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(viewer.output(),
              "Graphics error: Graphics hardware not detected\r\nProgram aborted...\r\n");
    EXPECT_EQ(testing_support::ReadFile(folder.path() / "stderr.txt"), testing_support::Bytes{});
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
      testing_support::WriteFile(folder.path() / "EGAVGA.BGI", testing_support::Bytes(1 << 20, 0));
    }
    e2e::Process viewer("GLYADELO", InFolder(folder, {"PIC.BMN"}));
    ASSERT_EQ(viewer.Wait(10s), 1);
    EXPECT_EQ(viewer.output(),
              "Graphics error: Invalid device driver file (EGAVGA.BGI)\r\nProgram aborted...\r\n");
  }
}

TEST(KolobrodTerminal, NoDriverFileOrNoDisplayGiveTheTwoLinesAfterCalibration) {
  TempFolder folder;
  const std::string calibrating = "ВЫЧИСЛЕНИЕ КОЭФФИЦЕНТА ЗАМЕДЛЕНИЯ\r\n";
  {
    e2e::Process player("KOLOBROD", InFolder(folder, {}));
    ASSERT_EQ(player.Wait(10s), 1);
    EXPECT_EQ(player.output(), calibrating +
                                   "Graphics error: Device driver file not found (EGAVGA.BGI)\r\n"
                                   "Program aborted...\r\n");
  }
  testing_support::WriteDriverFile(folder.path());
  e2e::Options options = InFolder(folder, {});
  options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  const auto started = std::chrono::steady_clock::now();
  e2e::Process player("KOLOBROD", options);
  ASSERT_EQ(player.Wait(10s), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);  // calibration, then at once
  EXPECT_EQ(
      player.output(),
      calibrating + "Graphics error: Graphics hardware not detected\r\nProgram aborted...\r\n");
}

}  // namespace
