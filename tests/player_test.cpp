// The player on the scripted host: calibration, the script's timing and
// sound, the drains, and DrawSprite's rules on small pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/graphics.h"
#include "host/scripted/scripted_host.h"
#include "player/draw_sprite.h"
#include "player/frames.h"
#include "player/kolobrod.h"
#include "player/script.h"
#include "player/timing.h"
#include "tests/kit/test_support.h"

namespace {

int Calibrated(double probe_seconds) {
  host::ScriptedHost host;
  host.SetWaitScale(probe_seconds / 1.001);
  int factor = 0;
  dos::RunProgram(host, "TEST", {"TEST"}, [&] {
    player::CalibrateSlowdown();
    factor = player::SlowdownFactor();
  });
  return factor;
}

TEST(Calibration, WorkedExamples) {
  EXPECT_EQ(Calibrated(1.001), 1);
  EXPECT_EQ(Calibrated(0.2), 8);
  EXPECT_EQ(Calibrated(0.04), 26);
  EXPECT_EQ(Calibrated(0.5005), 2);
}

TEST(Calibration, AWholeMinuteDoesNotReachTheNextSecond) {
  for (const auto& [seconds, reaches] : std::map<double, bool>{{60.0, false}, {61.0, true}}) {
    host::ScriptedHost host;
    host.SetWaitScale(seconds / 1.001);
    bool reached = !reaches;
    dos::RunProgram(host, "TEST", {"TEST"}, [&] { reached = player::ProbeReachesNextSecond(1); });
    EXPECT_EQ(reached, reaches) << seconds;
  }
}

// A program on the scripted host after calibrating with probes of `probe_seconds`.
int RunCalibrated(host::ScriptedHost& host, double probe_seconds,
                  const std::function<void()>& then) {
  host.SetWaitScale(probe_seconds / 1.001);
  return dos::RunProgram(host, "KOLOBROD", {"KOLOBROD"}, [&] {
    player::CalibrateSlowdown();
    host.SetWaitScale(1);
    then();
  });
}

double Speaker(int hz) {
  return 1193181.0 / (1193181 / hz);
}

// The script's tones, worked out by hand from its table (milliseconds after
// it starts), and its length, at factors 1 and 2.
TEST(Script, TonesAndTotalScaleWithTheFactor) {
  const std::vector<std::pair<int, int>> nominal = {
      {2400, 30},   {2420, 0},  {2620, 80},   {2820, 40}, {3020, 80},   {3220, 40},
      {3420, 80},   {3620, 0},  {7440, 100},  {9240, 0},  {32440, 200}, {32480, 0},
      {32980, 200}, {33020, 0}, {33520, 200}, {33560, 0}, {34060, 200}, {34100, 0}};
  for (const auto& [probe_seconds, expected_factor] :
       std::vector<std::pair<double, int>>{{1.001, 1}, {0.5005, 2}}) {
    const double probe = probe_seconds;  // lambdas capture variables, not bindings
    const int factor = expected_factor;
    host::ScriptedHost host;
    std::int64_t start = 0, end = 0;
    const int code = RunCalibrated(host, probe, [&] {
      ASSERT_EQ(player::SlowdownFactor(), factor);
      start = host.Now();
      player::PlayScript();
      end = host.Now();
    });
    ASSERT_EQ(code, 0) << host.console();
    ASSERT_GT(end, start) << "factor " << factor << " start " << start;
    ASSERT_EQ(host.tones().size(), nominal.size());
    for (std::size_t i = 0; i < nominal.size(); ++i) {
      EXPECT_EQ(host.tones()[i].micros - start, std::int64_t{nominal[i].first} * 1000 * factor)
          << "change " << i << " at factor " << factor;
      EXPECT_DOUBLE_EQ(host.tones()[i].hz, nominal[i].second ? Speaker(nominal[i].second) : 0);
    }
    EXPECT_EQ(end - start, std::int64_t{34'600'000} * factor);
  }
}

// Stopped for 5 s in the middle (Ctrl-Z and fg, SIGSTOP, a loaded machine),
// the show resumes where it stopped: every tone after the stall comes 5 s
// later, each picture is shown for its whole wait, the show is 5 s longer.
TEST(Kolobrod, AStallDelaysTheShowAndSkipsNothing) {
  kit::TempFolder folder;
  kit::WriteDriverFile(folder.path());
  constexpr std::int64_t kStallAt = 20'000'000, kStall = 5'000'000, kKey = 80'000'000;
  host::ScriptedHost plain, stalled;
  stalled.Stall(kStallAt, kStall);
  for (host::ScriptedHost* host : {&plain, &stalled}) {
    host->RecordScreens();
    host->Type("x", kKey);  // long after the show
    ASSERT_EQ(RunCalibrated(*host, 1.001, player::Kolobrod), 0);
  }
  const auto later = [&](std::int64_t at) { return at < kStallAt ? at : at + kStall; };
  ASSERT_EQ(stalled.tones().size(), plain.tones().size());
  for (std::size_t i = 0; i < plain.tones().size(); ++i) {
    if (plain.tones()[i].micros >= kKey) break;  // the key's own beep
    EXPECT_EQ(stalled.tones()[i].micros, later(plain.tones()[i].micros)) << "tone change " << i;
  }
  // Every screen, in order, as long as it was, but the one the stall fell in.
  const auto& shown = plain.screen_record();
  const auto& late = stalled.screen_record();
  ASSERT_GT(shown.size(), 50u);
  ASSERT_EQ(late.size(), shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_TRUE(late[i].screen == shown[i].screen) << "screen " << i;
    EXPECT_EQ(late[i].micros, later(shown[i].micros)) << "screen " << i;
  }
}

TEST(Kolobrod, KeysDuringTheShowAreDroppedAndTheKeyThatEndsItIsTaken) {
  kit::TempFolder folder;
  kit::WriteDriverFile(folder.path());
  host::ScriptedHost host;
  host.Type("ab", 5'000'000);                    // during the show
  host.Type(std::string("\0H", 2), 20'000'000);  // an arrow key, two characters
  host.Type("x", 60'000'000);                    // after it: ends the wait
  const int code = RunCalibrated(host, 1.001, player::Kolobrod);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(host.console(), dos::Text("ВЫЧИСЛЕНИЕ КОЭФФИЦЕНТА ЗАМЕДЛЕНИЯ") + "\r\n");
  EXPECT_EQ(host.keys_left(), "");
  EXPECT_GE(host.Now(), 60'000'000 + 200'000);  // the closing beep after the key
  EXPECT_FALSE(host.display_open());
  // Opening beep 100 Hz, then the script's, then the closing 220 Hz.
  EXPECT_DOUBLE_EQ(host.tones().front().hz, Speaker(100));
  EXPECT_DOUBLE_EQ(host.tones()[host.tones().size() - 2].hz, Speaker(220));
}

// A pen that records what DrawSprite asks of it.
struct RecordingPen {
  std::vector<std::string> calls;
  void SetColour(int colour) { calls.push_back("colour " + std::to_string(colour)); }
  void MoveTo(int x, int y) {
    calls.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  }
  void LineTo(int x, int y) {
    calls.push_back("line " + std::to_string(x) + "," + std::to_string(y));
  }
};

struct SpriteCase {
  const char* name;
  std::vector<std::uint8_t> picture;
  int height, x, y, cut_off;
  std::vector<std::string> calls;
  int bytes_read;  // the highest offset read, plus one
};

TEST(DrawSprite, Rules) {
  // Two rows: bottom "Yellow x2, Red x1", top "Red x1"; a single-pixel run is
  // one move and one line to the same point.
  const std::vector<std::uint8_t> two_rows = {0, 2, 0x1E, 0x04, 0, 1, 0x04};
  const std::vector<SpriteCase> cases = {
      {"cut-off 14 leaves Yellow out, but sets its colour",
       two_rows,
       2,
       10,
       5,
       14,
       {"colour 0", "move 10,5", "colour 14", "move 12,5", "colour 4", "line 12,5", "move 10,4",
        "line 10,4"},
       7},
      {"cut-off 300 draws Yellow",
       two_rows,
       2,
       10,
       5,
       300,
       {"colour 0", "move 10,5", "colour 14", "line 11,5", "move 12,5", "colour 4", "line 12,5",
        "move 10,4", "line 10,4"},
       7},
      {"height 0 draws nothing", two_rows, 0, 10, 5, 300, {"colour 0"}, 0},
      {"a top above line 0: only line 0, the row above not read",
       two_rows,
       2,
       10,
       0,
       300,
       {"colour 0", "move 10,0", "colour 14", "line 11,0", "move 12,0", "colour 4", "line 12,0"},
       4},
  };
  for (const SpriteCase& c : cases) {
    RecordingPen pen;
    int read = 0;
    const auto byte_at = [&](std::uint16_t offset) {
      read = std::max(read, offset + 1);
      return c.picture.at(offset);
    };
    player::DrawRows(byte_at, pen, 0, c.height, c.x, c.y, c.cut_off);
    EXPECT_EQ(pen.calls, c.calls) << c.name;
    EXPECT_EQ(read, c.bytes_read) << c.name;
  }
}

TEST(ShowFrame, Frame58RepaintsTheLowest54RowsOfFrame54) {
  host::ScriptedHost host;
  dos::RunProgram(host, "TEST", {"TEST"}, [] {
    int driver = 0, mode = 0;
    dos::gfx::InitGraph(driver, mode, "");
    player::ShowFrame(54, 0, 0);
    const host::ScreenPixels after54 = dos::gfx::ScreenPixels();
    player::ShowFrame(59, 0, 0);
    player::ShowFrame(58, 0, 0);
    const host::ScreenPixels& after58 = dos::gfx::ScreenPixels();
    for (int y = 96; y < 150; ++y)
      for (int x = 527; x < 640; ++x)
        ASSERT_EQ(after58[y * 640 + x], after54[y * 640 + x]) << x << "," << y;
    // Above line 96 frame 59 stays.
    player::ShowFrame(59, 0, 0);
    const host::ScreenPixels after59 = dos::gfx::ScreenPixels();
    player::ShowFrame(58, 0, 0);
    for (int y = 0; y < 96; ++y)
      for (int x = 527; x < 640; ++x)
        ASSERT_EQ(dos::gfx::ScreenPixels()[y * 640 + x], after59[y * 640 + x]);
    // Numbers without an entry draw nothing.
    const host::ScreenPixels before = dos::gfx::ScreenPixels();
    for (int frame : {0, 14, 22, 57, 65, 76, -3}) player::ShowFrame(frame, 100, 100);
    EXPECT_EQ(dos::gfx::ScreenPixels(), before);
  });
}

}  // namespace
