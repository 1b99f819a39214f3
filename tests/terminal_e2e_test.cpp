// GLYADELO as a person runs it in a UTF-8 terminal.
#include <gtest/gtest.h>

#include <thread>

#include "e2e_support.h"
#include "test_support.h"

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
    e2e::Options options = InFolder(folder, {"PIC.BMN"}, {"SDL_VIDEODRIVER=x11"});
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    e2e::Process viewer("GLYADELO", options);
    ASSERT_EQ(viewer.Wait(10s), 1);
    EXPECT_EQ(viewer.output(),
              "Graphics error: Graphics hardware not detected\r\nProgram aborted...\r\n");
  }
}

TEST(GlyadeloTerminal, MissingPictureIsRuntimeError2) {
  TempFolder folder;
  testing_support::WriteDriverFile(folder.path());
  e2e::Process viewer("GLYADELO", InFolder(folder, {"NOPE.BMN"}, {"SDL_VIDEODRIVER=dummy"}));
  ASSERT_EQ(viewer.Wait(10s), 2);
  EXPECT_TRUE(testing_support::IsRuntimeErrorReport(viewer.output(), 2)) << viewer.output();
}

TEST(GlyadeloTerminal, CtrlCInTheKeyWaitEndsWith255) {
  TempFolder folder;
  testing_support::WriteDriverFile(folder.path());
  testing_support::WriteFile(folder.path() / "PIC.BMN", {0, 1, 0xFF});
  e2e::Process viewer("GLYADELO", InFolder(folder, {"PIC.BMN"}, {"SDL_VIDEODRIVER=dummy"}));
  std::this_thread::sleep_for(300ms);
  viewer.Type("\x03");
  ASSERT_EQ(viewer.Wait(10s), 255);
  EXPECT_EQ(viewer.output(), "^C\r\n");
}

}  // namespace
