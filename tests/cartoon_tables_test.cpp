// The player's frame catalogue and script against tables of the test's own,
// and the whole show on the scripted host against the timeline those tables
// give: what is on the screen at each step's moment and when each tone
// changes. Also the first drain's fifty characters.
#include "tests/kit/cartoon_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/dos.h"
#include "dos/graphics.h"
#include "host/scripted/scripted_host.h"
#include "player/frames.h"
#include "player/kolobrod.h"
#include "player/script.h"
#include "player/timing.h"
#include "tests/kit/test_support.h"

namespace {

double Speaker(int hz) {
  return hz == 0 ? 0 : 1193181.0 / (1193181 / hz);
}

TEST(FrameCatalogue, EveryEntryAsTheTableHasItAndThePicturesAtItsOffsets) {
  const auto offsets = kit::cartoon::Offsets();
  for (int frame : kit::cartoon::kFramesWithoutEntry) {
    EXPECT_EQ(player::kFrameCatalogue[frame].frame, 0) << "frame " << frame << " has an entry";
  }
  for (const kit::cartoon::CatalogueRow& row : kit::cartoon::kCatalogue) {
    SCOPED_TRACE("frame " + std::to_string(row.frame));
    const player::CatalogueEntry& entry = player::kFrameCatalogue[row.frame];
    ASSERT_EQ(entry.frame, row.frame);
    EXPECT_EQ(entry.offset, offsets[row.frame]);
    EXPECT_EQ(entry.height, row.height);
    EXPECT_EQ(entry.x, row.x == kit::cartoon::kMovable ? player::kCaller : row.x);
    EXPECT_EQ(entry.y, row.y == kit::cartoon::kMovable ? player::kCaller : row.y);
    EXPECT_EQ(entry.cut_off, row.cut_off);
    EXPECT_EQ(entry.black_line_first, row.frame == kit::cartoon::kBlackLineFrame);
    // The picture there: its rows with runs, their width and their lines.
    std::size_t at = offsets[row.frame];
    int with_runs = 0, first = 1 << 30, last = -1;
    const int bottom = row.x == kit::cartoon::kMovable ? row.height - 1 : row.y;
    for (int r = 0; r < row.height; ++r) {
      const int runs = player::kImageStore[at] * 256 + player::kImageStore[at + 1];
      at += 2;
      int width = 0;
      for (int run = 0; run < runs; ++run, ++at) width += (player::kImageStore[at] >> 4) + 1;
      if (runs == 0) continue;
      ++with_runs;
      first = std::min(first, bottom - r);
      last = std::max(last, bottom - r);
      EXPECT_EQ(width, row.width) << "row " << r;
    }
    EXPECT_EQ(with_runs, row.rows_with_runs);
    EXPECT_EQ(first, row.first_line);
    EXPECT_EQ(last, row.last_line);
  }
}

TEST(Script, EveryStepAsTheTableHasIt) {
  const std::vector<kit::cartoon::Step> steps = kit::cartoon::Steps();
  ASSERT_EQ(steps.size(), player::kScript.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    const player::Step& step = player::kScript[i];
    EXPECT_EQ(step.frame, steps[i].frame);
    EXPECT_EQ(step.x, steps[i].x);
    EXPECT_EQ(step.y, steps[i].y);
    std::vector<kit::cartoon::Action> actions;
    for (const player::Action& action : step.then) {
      if (action.what == player::Then::Wait)
        actions.push_back({kit::cartoon::Action::Wait, action.value});
      if (action.what == player::Then::ToneOn)
        actions.push_back({kit::cartoon::Action::Tone, action.value});
      if (action.what == player::Then::ToneOff) actions.push_back({kit::cartoon::Action::Tone, 0});
    }
    ASSERT_EQ(actions.size(), steps[i].then.size());
    for (std::size_t a = 0; a < actions.size(); ++a) {
      EXPECT_EQ(actions[a].what, steps[i].then[a].what) << "action " << a;
      EXPECT_EQ(actions[a].value, steps[i].then[a].value) << "action " << a;
    }
  }
}

// The show, step by step: at each step's first action the screen shows every
// frame drawn so far (the table's frames at the table's places, from the
// pictures at the offsets found by walking the asset), each tone changes at
// its moment, and the script ends after 34.6 s.
TEST(Show, TimelineAsTheTablesGiveIt) {
  kit::TempFolder folder;
  kit::WriteDriverFile(folder.path());
  host::ScriptedHost host;
  host.RecordScreens();
  std::int64_t start = 0, end = 0;
  dos::RunProgram(host, "KOLOBROD", {"KOLOBROD"}, [&] {
    int driver = 0, mode = 0;
    dos::gfx::InitGraph(driver, mode, "");
    ASSERT_EQ(dos::gfx::GraphStatus(), 0);
    start = host.Now();
    player::PlayScript();
    end = host.Now();
  });

  const auto offsets = kit::cartoon::Offsets();
  const auto& record = host.screen_record();
  host::ScreenPixels expected{};
  std::vector<host::ScriptedHost::ToneChange> tones;
  std::int64_t t = 0;
  int step_number = 0;
  for (const kit::cartoon::Step& step : kit::cartoon::Steps()) {
    ++step_number;
    kit::cartoon::Draw(expected, step.frame, offsets[step.frame], step.x, step.y);
    if (step.then.empty()) continue;  // seen with the next step that waits or sounds
    // The screen on display at this moment: the last one shown by then.
    const host::ScreenPixels* shown = nullptr;
    for (const auto& screen : record) {
      if (screen.micros - start <= t) shown = &screen.screen;
    }
    ASSERT_NE(shown, nullptr) << "step " << step_number;
    int wrong = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) wrong += (*shown)[i] != expected[i];
    EXPECT_EQ(wrong, 0) << "step " << step_number << " (frame " << step.frame << ") at " << t / 1000
                        << " ms";
    for (const kit::cartoon::Action& action : step.then) {
      if (action.what == kit::cartoon::Action::Wait) t += std::int64_t{action.value} * 1000;
      if (action.what == kit::cartoon::Action::Tone)
        tones.push_back({start + t, Speaker(action.value)});
    }
  }
  ASSERT_EQ(host.tones().size(), tones.size());
  for (std::size_t i = 0; i < tones.size(); ++i) {
    EXPECT_EQ(host.tones()[i].micros, tones[i].micros) << "tone change " << i;
    EXPECT_DOUBLE_EQ(host.tones()[i].hz, tones[i].hz) << "tone change " << i;
  }
  EXPECT_EQ(end - start, t);
  EXPECT_EQ(t, 34'600'000);
}

TEST(FrameCatalogue, Frame60DrawsItsBlackLineFirst) {
  host::ScriptedHost host;
  dos::RunProgram(host, "TEST", {"TEST"}, [] {
    int driver = 0, mode = 0;
    dos::gfx::InitGraph(driver, mode, "");
    dos::gfx::SetPenColor(15);
    dos::gfx::DrawLine(600, 82, 620, 82);
    player::ShowFrame(60, 0, 0);
    const host::ScreenPixels& screen = dos::gfx::ScreenPixels();
    for (int x = 600; x <= 620; ++x) {
      const bool black = x >= kit::cartoon::kBlackLineLeft && x <= kit::cartoon::kBlackLineRight;
      EXPECT_EQ(screen[82 * 640 + x], black ? 0 : 15) << x;
    }
  });
}

// The first drain takes up to fifty characters typed during the show: with
// fifty the final wait goes on until the next key, with fifty-one the last
// one ends it at once.
TEST(Kolobrod, TheFirstDrainTakesFiftyCharacters) {
  kit::TempFolder folder;
  kit::WriteDriverFile(folder.path());
  for (const int typed : {50, 51}) {
    host::ScriptedHost host;
    host.Type(std::string(typed, 'a'), 5'000'000);
    host.Type("x", 60'000'000);
    host.SetWaitScale(1);
    EXPECT_EQ(dos::RunProgram(host, "KOLOBROD", {"KOLOBROD"}, player::Kolobrod), 0);
    std::int64_t closing_beep = -1;
    for (const auto& tone : host.tones()) {
      if (tone.hz == Speaker(220)) closing_beep = tone.micros;
    }
    if (typed == 50) {
      EXPECT_GE(closing_beep, 60'000'000);
    } else {
      EXPECT_GT(closing_beep, 34'700'000);
      EXPECT_LT(closing_beep, 40'000'000);
    }
  }
}

}  // namespace
