// The speaker synthesiser: exact durations, kept phase, silent ultrasound.
#include "synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kRate = 48000;

std::vector<float> Render(sound::Synth& synth, std::size_t samples) {
  std::vector<float> out(samples);
  synth.Render(out);
  return out;
}

// First and last sounding sample.
std::pair<int, int> SoundingSpan(const std::vector<float>& samples) {
  int first = -1, last = -1;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] != 0) {
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
    }
  }
  return {first, last};
}

TEST(Synth, ShortAndLongTonesLastExactly) {
  for (const int millis : {3, 50, 5000}) {
    sound::Synth synth(kRate, 1024);
    synth.Schedule(10'000, 997);
    synth.Schedule(10'000 + millis * 1000, 0);
    const auto [first, last] = SoundingSpan(Render(synth, kRate * 6));
    EXPECT_EQ(last - first + 1, millis * kRate / 1000) << millis;
  }
}

TEST(Synth, RetuningKeepsThePhase) {
  sound::Synth plain(kRate, 1024), retuned(kRate, 1024);
  plain.Schedule(0, 440);
  retuned.Schedule(0, 440);
  retuned.Schedule(1234, 440);
  retuned.Schedule(2345, 440);
  EXPECT_EQ(Render(plain, 4800), Render(retuned, 4800));
}

TEST(Synth, SquareWaveAtItsFrequencyAndSilentAboveHearing) {
  sound::Synth synth(kRate, 0);
  synth.Schedule(0, 1000);
  const auto samples = Render(synth, kRate);
  int rising_edges = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) ++rising_edges;
  }
  EXPECT_NEAR(rising_edges, 1000, 1);

  sound::Synth ultrasound(kRate, 0);
  ultrasound.Schedule(0, 1193181.0 / 11);
  const auto [first, last] = SoundingSpan(Render(ultrasound, 4800));
  EXPECT_EQ(first, -1);
}

}  // namespace
