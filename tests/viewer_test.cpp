// GLYADELO on the scripted host: usage, decoding rules, the key wait, failures.
#include <gtest/gtest.h>

#include "dos/graphics.h"
#include "formats/cp866.h"
#include "tests/kit/fixtures.h"
#include "tests/kit/test_support.h"
#include "viewer/glyadelo.h"

namespace {

using kit::Bytes;
using kit::TempFolder;
using kit::WriteFile;

constexpr std::int64_t kAfterStart = 100'000;  // past the 30 ms delay and the drain

class Viewer : public testing::Test {
 protected:
  void SetUp() override { kit::WriteDriverFile(); }

  // Shows `file` and presses a key once it is drawn; gives the shown screen.
  host::ScreenPixels Show(const Bytes& file) {
    WriteFile("PIC.BMN", file);
    host::ScriptedHost host;
    host.Type("x", kAfterStart);
    EXPECT_EQ(RunViewer(host, "PIC.BMN"), 0);
    EXPECT_EQ(host.keys_left(), "x");  // the key stays for the next program
    return host.shown_screen();
  }

  static int RunViewer(host::ScriptedHost& host, std::string word) {
    std::vector<std::string> args{"GLYADELO"};
    if (!word.empty()) args.push_back(word);
    return dos::RunProgram(host, "GLYADELO", args, viewer::Glyadelo);
  }

  TempFolder folder_;
};

int At(const host::ScreenPixels& screen, int x, int y) {
  return screen[y * host::kScreenWidth + x];
}

// Colours of screen line y from column `from`, `count` pixels.
Bytes Line(const host::ScreenPixels& screen, int y, int from = 0, int count = host::kScreenWidth) {
  const auto start = screen.begin() + y * host::kScreenWidth + from;
  return Bytes(start, start + count);
}

Bytes Repeat(std::size_t count, std::uint8_t value) {
  return Bytes(count, value);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(Viewer, UsageTextAndToneWithoutAWord) {
  host::ScriptedHost host;
  host.Type("keys typed early are drained");
  EXPECT_EQ(RunViewer(host, ""), 0);
  EXPECT_EQ(formats::cp866::ToUtf8(host.console()), kit::kGlyadeloUsage);
  ASSERT_EQ(host.tones().size(), 2u);
  EXPECT_EQ(host.tones()[0].micros, 30'000);
  EXPECT_NEAR(host.tones()[0].hz, 270, 0.1);
  EXPECT_EQ(host.tones()[1].micros, 5'030'000);
  EXPECT_EQ(host.tones()[1].hz, 0);
  EXPECT_FALSE(host.display_open());
  EXPECT_EQ(host.screens_shown(), 0);
  EXPECT_EQ(host.keys_left(), "");  // the 50 polls took them all
}

TEST_F(Viewer, WorkedExampleRowOnTheBottomLine) {
  const host::ScreenPixels screen = Show({0x00, 0x03, 0xFE, 0x3E, 0x21});
  EXPECT_EQ(Line(screen, 479),
            Concat({Repeat(20, formats::rle::Yellow), Repeat(3, formats::rle::Blue),
                    Repeat(617, formats::rle::Black)}));
  EXPECT_EQ(Line(screen, 478), Repeat(640, formats::rle::Black));
}

TEST_F(Viewer, EmptyFileDrawsNothingAndStillWaits) {
  const host::ScreenPixels screen = Show({});
  EXPECT_EQ(screen, host::ScreenPixels{});
}

TEST_F(Viewer, BytesPastTheEndReadAsZero) {
  // A header promising 3 runs with one present: the rest are one-pixel black
  // runs, and every later line gets an empty row.
  const host::ScreenPixels screen = Show({0x00, 0x03, 0xF1});
  EXPECT_EQ(Line(screen, 479, 0, 20),
            Concat({Repeat(16, formats::rle::Blue), Repeat(4, formats::rle::Black)}));
  for (int y = 0; y < 479; ++y) EXPECT_EQ(Line(screen, y), Repeat(640, formats::rle::Black)) << y;
}

TEST_F(Viewer, OnlyTheFirst480RowsAreDrawnOneColourEach) {
  Bytes file;
  for (int row = 0; row < 500; ++row) {
    file.insert(file.end(), {0x00, 0x01, static_cast<std::uint8_t>(0x00 | (row % 15 + 1))});
  }
  const host::ScreenPixels screen = Show(file);
  for (int row = 0; row < 480; ++row) {
    ASSERT_EQ(At(screen, 0, 479 - row), row % 15 + 1) << row;
    ASSERT_EQ(At(screen, 1, 479 - row), 0) << row;
  }
}

TEST_F(Viewer, RowsSplitBetweenChunksAndClippedAtTheRightEdge) {
  // The first row is long enough that the second row's header (or its runs)
  // straddles the 30720-byte chunk boundary. Its 30717 or so yellow pixels
  // also run far past column 639 and must not reappear anywhere.
  for (const int first_row_runs : {30717, 30716, 30714}) {
    Bytes file = {static_cast<std::uint8_t>(first_row_runs >> 8),
                  static_cast<std::uint8_t>(first_row_runs & 0xFF)};
    file.insert(file.end(), first_row_runs, formats::rle::Yellow);
    file.insert(file.end(), {0x00, 0x04, 0xF4, 0x32, 0x01, 0x7C});
    const host::ScreenPixels screen = Show(file);
    EXPECT_EQ(Line(screen, 479), Repeat(640, formats::rle::Yellow)) << first_row_runs;
    EXPECT_EQ(Line(screen, 478, 0, 30),
              Concat({Repeat(16, formats::rle::Red), Repeat(4, formats::rle::Green),
                      Repeat(1, formats::rle::Blue), Repeat(8, formats::rle::LightRed),
                      Repeat(1, formats::rle::Black)}))
        << first_row_runs;
    EXPECT_EQ(Line(screen, 477), Repeat(640, formats::rle::Black)) << first_row_runs;
  }
}

TEST_F(Viewer, PictureOf256By400CoversTheBottomLeft) {
  EXPECT_EQ(Show(kit::PictureFile()), kit::PictureScreen());
}

TEST_F(Viewer, MissingPictureIsRuntimeError2WithGraphicsOn) {
  host::ScriptedHost host;
  bool graphics_was_on = false;
  EXPECT_EQ(dos::RunProgram(host, "GLYADELO", {"GLYADELO", "NONE.BMN"},
                            [&] {
                              struct Watch {
                                host::ScriptedHost& host;
                                bool& seen;
                                ~Watch() { seen = host.display_open(); }
                              } watch{host, graphics_was_on};
                              viewer::Glyadelo();
                            }),
            2);
  EXPECT_TRUE(graphics_was_on);
  EXPECT_TRUE(kit::IsRuntimeErrorReport(host.console(), 2));
}

TEST_F(Viewer, MissingDriverReportsAndExits1) {
  std::filesystem::remove("EGAVGA.BGI");
  WriteFile("PIC.BMN", {});
  host::ScriptedHost host;
  EXPECT_EQ(RunViewer(host, "PIC.BMN"), 1);
  EXPECT_EQ(host.console(),
            "Graphics error: Device driver file not found (EGAVGA.BGI)\r\nProgram aborted...\r\n");
}

}  // namespace
