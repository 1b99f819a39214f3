// The tone finder that the sound-against-picture benchmark measures with:
// square waves of known tones and known changes, made here sample by sample.
#include "tests/kit/tone_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kRate = 48000;
// The show's tones, as a divisor of the timer's clock makes them.
const std::vector<double> kTones = {1193181.0 / (1193181 / 30),  1193181.0 / (1193181 / 40),
                                    1193181.0 / (1193181 / 80),  1193181.0 / (1193181 / 100),
                                    1193181.0 / (1193181 / 200), 1193181.0 / (1193181 / 220)};

struct Segment {
  double hz;  // 0: silence
  int samples;
};

// A phase-continuous square wave through `segments`; each change of tone
// is at the first sample of its segment.
std::vector<std::int16_t> SquareWaves(const std::vector<Segment>& segments) {
  std::vector<std::int16_t> samples;
  double phase = 0;
  for (const Segment& segment : segments) {
    for (int i = 0; i < segment.samples; ++i) {
      if (segment.hz == 0) {
        samples.push_back(0);
        phase = 0;  // a tone after silence starts afresh
        continue;
      }
      samples.push_back(phase < 0.5 ? 8000 : -8000);
      phase = std::fmod(phase + segment.hz / kRate, 1.0);
    }
  }
  return samples;
}

TEST(ToneFinder, FindsOnsetsEndsAndChangesWithinASample) {
  const double k100 = kTones[3], k220 = kTones[5], k40 = kTones[1], k80 = kTones[2];
  // 100 Hz, then 220 Hz from the middle of a half period, silence, 40 Hz
  // and 80 Hz from the middle of another, silence.
  const std::vector<std::int16_t> samples = SquareWaves(
      {{0, 4800}, {k100, 12120}, {k220, 9600}, {0, 4800}, {k40, 14700}, {k80, 7000}, {0, 2000}});
  const std::vector<kit::ToneChange> expected = {{4800, k100}, {16920, k220}, {26520, 0},
                                                 {31320, k40}, {46020, k80},  {53020, 0}};
  const std::vector<kit::ToneChange> found = kit::FindToneChanges(samples, kRate, kTones);
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(found[i].hz, expected[i].hz);
    EXPECT_NEAR(found[i].sample, expected[i].sample, 2.0);
  }
}

TEST(ToneFinder, AGapOfOverAMillisecondEndsATone) {
  const double k200 = kTones[4];
  const std::vector<std::int16_t> samples =
      SquareWaves({{0, 480}, {k200, 4800}, {0, 96}, {k200, 4800}, {0, 480}});
  const std::vector<kit::ToneChange> found = kit::FindToneChanges(samples, kRate, kTones);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_NEAR(found[1].sample, 480 + 4800, 2.0);
  EXPECT_EQ(found[1].hz, 0);
  EXPECT_NEAR(found[2].sample, 480 + 4800 + 96, 2.0);
  EXPECT_EQ(found[2].hz, k200);
}

// A tone cut halfway through a half period: the wave's drop to silence
// rings across zero (as a resampled one does) half a period later, which
// is no change to the tone that half period would be.
TEST(ToneFinder, ACutToneEndsWhereItStops) {
  const double k100 = kTones[3];
  std::vector<std::int16_t> samples = SquareWaves({{0, 480}, {k100, 4800 + 120}});
  samples.insert(samples.end(), {-900, -600, -300});
  samples.resize(samples.size() + 480, 0);
  const std::vector<kit::ToneChange> found = kit::FindToneChanges(samples, kRate, kTones);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].hz, k100);
  EXPECT_EQ(found[1].hz, 0);
  EXPECT_NEAR(found[1].sample, 480 + 4800 + 123, 2.0);
}

}  // namespace
