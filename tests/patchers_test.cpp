// The patchers' sounds and pauses on the scripted host's virtual clock.
#include "patchers/patchers.h"

#include <gtest/gtest.h>

#include "tests/kit/test_support.h"

namespace {

using kit::Bytes;
using kit::TempFolder;

struct Tone {
  std::int64_t at_ms;
  int hz;  // 0: off
  bool operator==(const Tone&) const = default;
};

std::vector<Tone> TonesOf(const host::ScriptedHost& host) {
  std::vector<Tone> tones;
  for (const auto& change : host.tones()) {
    // Back from the timer chip's frequency to the Hz asked for.
    const int hz = change.hz == 0 ? 0 : 1193181 / static_cast<int>(1193181 / change.hz + 0.5);
    tones.push_back({change.micros / 1000, hz});
  }
  return tones;
}

void PrintTo(const Tone& tone, std::ostream* out) {
  *out << tone.at_ms << "ms:" << tone.hz;
}

// Keys typed a second apart, from `first_ms` on.
void TypeSlowly(host::ScriptedHost& host, std::int64_t first_ms,
                const std::vector<std::string>& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) host.Type(keys[i], (first_ms + i * 1000) * 1000);
}

TEST(ItdpatchSounds, MeowClickAndClosingTones) {
  TempFolder folder;
  kit::WriteFile("SAVE0.ITD", Bytes(45292, 0));
  host::ScriptedHost host;
  TypeSlowly(host, 1000, {"\r", "3", "2", "x", "3"});
  EXPECT_EQ(dos::RunProgram(host, "ITDPATCH", {"ITDPATCH"}, patchers::Itdpatch), 0);

  std::vector<Tone> expected = {{0, 90},
                                {300, 0},  // introduction
                                {1000, 320},
                                {1300, 0}};  // the file opened, patches A and B
  // "2" at 3 s: ten cycles of four retunings, one ToneOff at the end.
  std::int64_t at = 3000;
  for (int cycle = 0; cycle < 10; ++cycle) {
    for (const auto& [hz, ms] : {std::pair{30, 30}, {120, 10}, {20, 20}, {1000, 3}}) {
      expected.push_back({at, hz});
      at += ms;
    }
  }
  expected.push_back({3630, 0});
  // The wrong key, typed at 4 s during the 500 ms pause after the meow, clicks
  // once question 3 is asked; "3" (5 s) ends: 130 ms, then 90 Hz for 700 ms.
  expected.insert(expected.end(), {{4130, 400}, {4180, 0}, {5130, 90}, {5830, 0}});
  EXPECT_EQ(TonesOf(host), expected);
}

TEST(Kb2patchSounds, ToneOfTheAnswerAndTheClosingTone) {
  TempFolder folder;
  kit::WriteFile("KB2.DAT", Bytes(27703, 0));
  host::ScriptedHost host;
  TypeSlowly(host, 1500, {std::string("\0K", 2), "1"});
  EXPECT_EQ(dos::RunProgram(host, "KB2PATCH", {"KB2PATCH"}, patchers::Kb2patch), 0);
  // Introduction tone, the 700 ms pause after the base patches, a cursor key
  // as two clicks (its 0, then K), the answer's tone and the closing tone.
  EXPECT_EQ(TonesOf(host), (std::vector<Tone>{{0, 90},
                                              {300, 0},
                                              {1500, 400},
                                              {1550, 0},
                                              {1550, 400},
                                              {1600, 0},
                                              {2500, 100},
                                              {2750, 0},
                                              {2750, 90},
                                              {3450, 0}}));
}

}  // namespace
