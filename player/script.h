// The cartoon's script: 92 steps, each a frame shown and what follows it
// (paced waits in nominal milliseconds, speaker tones in Hz).
#pragma once

#include <array>

namespace player {

// Holds the cartoon as a constant table that PlayScript walks from top to bottom: each step shows
// its frame, then carries out its actions from left to right. Small builders make the actions, so
// a row reads as a short sequence. Tones and waits are separate actions, which lets a tone run on
// through later steps while the pictures change. The nominal length is summed from the same table
// at compile time.
enum class Then { Nothing, Wait, ToneOn, ToneOff };

// A default-made Action is Nothing, which PlayScript passes over; such actions fill the unused
// places of a step.
struct Action {
  Then what = Then::Nothing;
  // PlayScript narrows a wait to 16 bits, so it has to stay within 0 to 65535: 70000 would wait
  // 4464.
  int value = 0;  // milliseconds to wait, or Hz
};

// PlayScript hands x and y to ShowFrame at every step, but they count only where the catalogue
// leaves the place open.
struct Step {
  int frame;
  int x, y;  // for movable frames; 0, 0 for fixed ones
  // Four places fit the longest steps, such as step 88: wait 500, tone at 200 Hz, wait 40, tone
  // off. An empty list goes straight on to the next step, and a fifth action would not compile.
  std::array<Action, 4> then;
};

// Calling this delays nothing; the pause comes when PlayScript reaches the action, hence the
// nodiscard.
[[nodiscard]] constexpr Action Wait(int milliseconds) {
  return {Then::Wait, milliseconds};
}
// The tone has no length of its own: step 22 starts 80 Hz, step 23 changes it to 40, and only step
// 27 turns the speaker off.
[[nodiscard]] constexpr Action ToneOn(int hz) {
  return {Then::ToneOn, hz};
}
// The 0 is a filler that PlayScript doesn't read for this action.
inline constexpr Action kToneOff = {Then::ToneOff, 0};

// clang-format off
inline constexpr std::array<Step, 92> kScript = {{
    // step: frame  x    y     then
    /*  1 */ { 1, 500, 400, {}},
    /*  2 */ { 2, 300,  90, {}},
    /*  3 */ { 3,  30,  90, {}},
    /*  4 */ { 4, 100,  90, {}},
    /*  5 */ { 5, 140,  90, {}},
    /*  6 */ { 6, 100, 190, {}},
    /*  7 */ { 7, 140, 190, {}},
    /*  8 */ { 8,  40, 390, {}},
    /*  9 */ { 9,  70, 390, {Wait(70)}},
    /* 10 */ {10, 100, 390, {Wait(70)}},
    /* 11 */ {11, 130, 390, {Wait(70)}},
    /* 12 */ {12, 160, 390, {Wait(70)}},
    /* 13 */ {13, 190, 390, {Wait(70)}},
    /* 14 */ { 7, 536, 398, {Wait(70)}},
    /* 15 */ {12, 502, 378, {Wait(1000)}},
    /* 16 */ {23,   0,   0, {Wait(200)}},
    /* 17 */ {25,   0,   0, {Wait(180)}},
    /* 18 */ {18,   0,   0, {Wait(200)}},
    /* 19 */ {24,   0,   0, {Wait(200)}},
    /* 20 */ {19,   0,   0, {Wait(200)}},
    /* 21 */ {20,   0,   0, {ToneOn(30), Wait(20), kToneOff, Wait(200)}},
    /* 22 */ {21,   0,   0, {ToneOn(80), Wait(200)}},
    /* 23 */ {20,   0,   0, {ToneOn(40), Wait(200)}},
    /* 24 */ {21,   0,   0, {ToneOn(80), Wait(200)}},
    /* 25 */ {20,   0,   0, {ToneOn(40), Wait(200)}},
    /* 26 */ {21,   0,   0, {ToneOn(80), Wait(200)}},
    /* 27 */ {20,   0,   0, {kToneOff, Wait(200)}},
    /* 28 */ {19,   0,   0, {Wait(200)}},
    /* 29 */ {24,   0,   0, {Wait(200)}},
    /* 30 */ {18,   0,   0, {Wait(200)}},
    /* 31 */ {25,   0,   0, {Wait(200)}},
    /* 32 */ {23,   0,   0, {Wait(200)}},
    /* 33 */ {26,   0,   0, {Wait(200)}},
    /* 34 */ {27,   0,   0, {Wait(200)}},
    /* 35 */ {26,   0,   0, {Wait(200)}},
    /* 36 */ {28,   0,   0, {Wait(200)}},
    /* 37 */ {29,   0,   0, {Wait(400)}},
    /* 38 */ {28,   0,   0, {Wait(40)}},
    /* 39 */ {26,   0,   0, {Wait(40)}},
    /* 40 */ {27,   0,   0, {Wait(40)}},
    /* 41 */ {28,   0,   0, {Wait(40)}},
    /* 42 */ {27,   0,   0, {Wait(40)}},
    /* 43 */ {28,   0,   0, {Wait(20)}},
    /* 44 */ {26,   0,   0, {Wait(200)}},
    /* 45 */ {30,   0,   0, {Wait(200)}},
    /* 46 */ {31,   0,   0, {Wait(200)}},
    /* 47 */ {32,   0,   0, {Wait(200)}},
    /* 48 */ {33,   0,   0, {Wait(200)}},
    /* 49 */ {34,   0,   0, {Wait(200)}},
    /* 50 */ {28,   0,   0, {ToneOn(100), Wait(200)}},
    /* 51 */ {35,   0,   0, {Wait(200)}},
    /* 52 */ {36,   0,   0, {Wait(200)}},
    /* 53 */ {37,   0,   0, {Wait(200)}},
    /* 54 */ {38,   0,   0, {Wait(200)}},
    /* 55 */ {39,   0,   0, {Wait(200)}},
    /* 56 */ {40,   0,   0, {Wait(200)}},
    /* 57 */ {41,   0,   0, {Wait(200)}},
    /* 58 */ {40,   0,   0, {Wait(200)}},
    /* 59 */ {42,   0,   0, {kToneOff, Wait(200)}},
    /* 60 */ {43,   0,   0, {}},
    /* 61 */ {44,  30,  90, {}},
    /* 62 */ {44,  30, 130, {}},
    /* 63 */ {44, 100,  90, {Wait(1000)}},
    /* 64 */ {45, 300,  90, {}},
    /* 65 */ {45, 300, 370, {Wait(1000)}},
    /* 66 */ {45, 190, 390, {Wait(1000)}},
    /* 67 */ {46,   0,   0, {Wait(1000)}},
    /* 68 */ {47,   0,   0, {Wait(1000)}},
    /* 69 */ {48,   0,   0, {Wait(1000)}},
    /* 70 */ {49,   0,   0, {Wait(1000)}},
    /* 71 */ {50,   0,   0, {Wait(1000)}},
    /* 72 */ {51,   0,   0, {Wait(1000)}},
    /* 73 */ {52,   0,   0, {Wait(1000)}},
    /* 74 */ {53,   0,   0, {Wait(1000)}},
    /* 75 */ {54,   0,   0, {Wait(1000)}},
    /* 76 */ {55,   0,   0, {Wait(1000)}},
    /* 77 */ {56,   0,   0, {Wait(1000)}},
    /* 78 */ {55,   0,   0, {Wait(1000)}},
    /* 79 */ {58,   0,   0, {Wait(1000)}},
    /* 80 */ {59,   0,   0, {Wait(1000)}},
    /* 81 */ {60,   0,   0, {Wait(1000)}},
    /* 82 */ {61,   0,   0, {Wait(1000)}},
    /* 83 */ {62,   0,   0, {Wait(1000)}},
    /* 84 */ {63,   0,   0, {Wait(1000)}},
    /* 85 */ {64,   0,   0, {Wait(500)}},
    /* 86 */ {70,   0,   0, {Wait(500)}},
    /* 87 */ {71,   0,   0, {Wait(500)}},
    /* 88 */ {72,   0,   0, {Wait(500), ToneOn(200), Wait(40), kToneOff}},
    /* 89 */ {73,   0,   0, {Wait(500), ToneOn(200), Wait(40), kToneOff}},
    /* 90 */ {74,   0,   0, {Wait(500), ToneOn(200), Wait(40), kToneOff}},
    /* 91 */ {75,   0,   0, {Wait(500), ToneOn(200), Wait(40), kToneOff}},
    /* 92 */ {73,   0,   0, {Wait(500)}},
}};
// clang-format on

// The script's waits add up to 34.6 seconds at a slowdown factor of 1.
constexpr int NominalWaitMillis() {
  int total = 0;
  // Each wait counts once here, while PacedDelay repeats it SlowdownFactor times. Tone actions are
  // left out because their value is a frequency.
  for (const Step& step : kScript)
    for (const Action& action : step.then)
      if (action.what == Then::Wait) total += action.value;
  return total;
}
// A changed wait stops the build until this total follows: one Wait(200) made Wait(250) gives
// 34650. Time moved from one step to another leaves the sum alone and passes.
static_assert(NominalWaitMillis() == 34600);

}  // namespace player
