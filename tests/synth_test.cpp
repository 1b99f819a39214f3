// The speaker synthesiser: exact durations on sound paths of any latency,
// the last change played before the device closes, kept phase, silent ultrasound.
#include "host/sound/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr int kRate = 48000;

std::vector<float> Render(host::sound::Synth& synth, std::size_t samples) {
  std::vector<float> out(samples);
  synth.Render(out, 0);
  return out;
}

// Stretches of sound, as [first, last] sample, split by at least 1 ms of silence.
std::vector<std::pair<std::int64_t, std::int64_t>> SoundingSpans(
    const std::vector<float>& samples) {
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 0) continue;
    const auto at = static_cast<std::int64_t>(i);
    if (spans.empty() || at - spans.back().second > kRate / 1000) {
      spans.push_back({at, at});
    } else {
      spans.back().second = at;
    }
  }
  return spans;
}

// A sound card that plays one sample per sample period from its first
// request on and asks for 512-sample periods whenever it holds less than
// `buffer_millis` plus one period, as a device behind a sound server does;
// after two seconds it keeps one period more (a server that grew its buffer).
struct FakeCard {
  int buffer_millis;
  std::vector<float> played;
  std::int64_t start_micros = -1;
  static constexpr std::int64_t kGrowsAfterMicros = 2'000'000;

  std::int64_t PlayedBy(std::int64_t micros) const {
    return start_micros < 0 ? 0 : (micros - start_micros) * kRate / 1'000'000;
  }
  // The card's part of the moment `micros`.
  void Run(host::sound::Synth& synth, std::int64_t micros) {
    if (start_micros < 0) start_micros = micros;
    const bool grown = start_micros >= 0 && micros - start_micros > kGrowsAfterMicros;
    const std::int64_t target = std::int64_t{buffer_millis} * kRate / 1000 + 512 * (grown ? 2 : 1);
    while (static_cast<std::int64_t>(played.size()) - PlayedBy(micros) < target) {
      std::vector<float> period(512);
      synth.Render(period, micros);
      played.insert(played.end(), period.begin(), period.end());
    }
  }
};

TEST(Synth, DurationsExactAndLastChangePlayedOnAnyLatency) {
  // The program's tones, from the moment the device settled: on, off, on, ...
  const std::vector<std::pair<std::int64_t, double>> program = {
      {0, 1000},         {300'000, 0},      {340'000, 997},   {360'000, 0},
      {2'500'000, 1000}, {2'503'000, 0},    {2'600'000, 440}, {2'640'000, 880},
      {2'680'000, 0},    {2'720'000, 1000}, {2'760'000, 0}};
  for (const int buffer_millis : {0, 10, 100, 300}) {
    SCOPED_TRACE(buffer_millis);
    host::sound::Synth synth(kRate, 512);
    FakeCard card{buffer_millis, {}};
    constexpr std::int64_t kStep = 100;
    std::int64_t now = 1'000'000;
    card.Run(synth, now);
    while (!synth.Settled(now, 15'000)) card.Run(synth, now += kStep);
    const std::int64_t program_start = now;
    for (const auto& [at, hz] : program) {
      while (now < program_start + at) card.Run(synth, now += kStep);
      synth.Schedule(now, hz);
    }
    while (!synth.PlayedOut()) card.Run(synth, now += kStep);

    const auto spans = SoundingSpans(card.played);
    // On, off at 300 ms, on at 340 ms, off at 360 ms, then 3 ms alone, then
    // 440 Hz going straight on into 880 Hz, then 40 ms more.
    const std::vector<std::pair<std::int64_t, std::int64_t>> nominal = {{0, 300'000},
                                                                        {340'000, 360'000},
                                                                        {2'500'000, 2'503'000},
                                                                        {2'600'000, 2'680'000},
                                                                        {2'720'000, 2'760'000}};
    ASSERT_EQ(spans.size(), nominal.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const std::int64_t start = spans[i].first - spans[0].first;
      const std::int64_t length = spans[i].second - spans[i].first + 1;
      // After a long silence the time line is placed afresh: within 0.5 ms.
      EXPECT_NEAR(start, nominal[i].first * kRate / 1'000'000, kRate / 2000) << i;
      EXPECT_NEAR(length, (nominal[i].second - nominal[i].first) * kRate / 1'000'000, 1) << i;
    }
    // The first tone is heard no later than the card's buffer, its two
    // periods, the margin of one more and a few milliseconds after it was
    // asked for.
    const std::int64_t heard = card.start_micros + spans[0].first * 1'000'000 / kRate;
    EXPECT_LE(heard - program_start, (buffer_millis + 22 + 11 + 6) * 1000);
    // When the synthesiser says so, the card has played the closing silence.
    EXPECT_GE(card.PlayedBy(now), spans.back().second + 1);
  }
}

// What is marked when a tone is switched on is heard when the card plays
// that tone, on any latency, also once the card's lead has grown and after a
// long silence, when the time line is placed afresh.
TEST(Synth, AMarkIsHeardWhenItsToneIs) {
  const std::vector<std::pair<std::int64_t, double>> program = {
      {0, 1000}, {300'000, 0}, {2'500'000, 1000}, {2'503'000, 0}, {2'600'000, 440}, {2'680'000, 0}};
  for (const int buffer_millis : {0, 10, 100, 300}) {
    SCOPED_TRACE(buffer_millis);
    host::sound::Synth synth(kRate, 512);
    FakeCard card{buffer_millis, {}};
    std::int64_t now = 1'000'000;
    card.Run(synth, now);
    while (!synth.Settled(now, 15'000)) card.Run(synth, now += 100);
    const std::int64_t program_start = now;
    std::vector<std::int64_t> onsets;  // when the marks say each tone is heard
    for (const auto& [at, hz] : program) {
      while (now < program_start + at) card.Run(synth, now += 100);
      const std::int64_t mark = synth.MarkAt(now);
      synth.Schedule(now, hz);
      if (hz != 0) onsets.push_back(synth.HeardAt(mark));
    }
    while (!synth.PlayedOut()) card.Run(synth, now += 100);
    const auto spans = SoundingSpans(card.played);
    ASSERT_EQ(spans.size(), onsets.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const std::int64_t heard = card.start_micros + spans[i].first * 1'000'000 / kRate;
      EXPECT_NEAR(heard, onsets[i], 1000) << i;
    }
  }
}

// A sound server that says which sample it plays: it starts playing
// `start_delay` after the first request and stalls for `stall` at `stall_at`
// after that start, while it keeps `buffer_millis` of sound.
struct ReportingServer {
  int buffer_millis;
  std::int64_t start_delay, stall_at, stall;
  std::vector<float> played;
  std::int64_t first_request = -1;

  std::int64_t PlayedBy(std::int64_t micros) const {
    std::int64_t playing = first_request < 0 ? 0 : micros - first_request - start_delay;
    if (playing > stall_at) playing = std::max(stall_at, playing - stall);
    return std::max<std::int64_t>(0, playing) * kRate / 1'000'000;
  }
  void Run(host::sound::Synth& synth, std::int64_t micros) {
    if (first_request < 0) first_request = micros;
    synth.Heard(PlayedBy(micros), micros);
    const std::int64_t target = std::int64_t{buffer_millis} * kRate / 1000 + 512;
    while (static_cast<std::int64_t>(played.size()) - PlayedBy(micros) < target) {
      std::vector<float> period(512);
      synth.Render(period, micros);
      played.insert(played.end(), period.begin(), period.end());
    }
  }
  // When sample `sample` is heard.
  std::int64_t HeardAt(std::int64_t sample) const {
    std::int64_t micros = sample * 1'000'000 / kRate;
    if (micros > stall_at) micros += stall;
    return first_request + start_delay + micros;
  }
};

// What is shown with a tone waits for the server's word on when the tone is
// heard: a late start and a stall move the pictures with the sound.
TEST(Synth, AMarkFollowsWhatTheServerSaysIsHeard) {
  struct Case {
    int buffer_millis;
    std::int64_t start_delay, stall;
  };
  for (const Case c : {Case{30, 0, 0}, Case{300, 900'000, 0}, Case{100, 0, 150'000},
                       Case{300, 900'000, 250'000}}) {
    SCOPED_TRACE(testing::Message()
                 << c.buffer_millis << " ms " << c.start_delay << " " << c.stall);
    host::sound::Synth synth(kRate, 512);
    ReportingServer server{c.buffer_millis, c.start_delay, 1'500'000, c.stall, {}};
    std::int64_t now = 1'000'000;
    server.Run(synth, now);
    while (!synth.Settled(now, 15'000)) server.Run(synth, now += 100);
    const std::int64_t program_start = now;
    // Tones of 100 ms every 200 ms; each mark is "shown" once it is due.
    std::vector<std::int64_t> marks, shown;
    const auto step = [&] {
      server.Run(synth, now += 100);
      while (shown.size() < marks.size() && synth.HeardAt(marks[shown.size()]) <= now) {
        shown.push_back(now);
      }
    };
    for (int tone = 0; tone < 12; ++tone) {
      while (now < program_start + tone * 200'000) step();
      marks.push_back(synth.MarkAt(now));
      synth.Schedule(now, 800);
      while (now < program_start + tone * 200'000 + 100'000) step();
      synth.Schedule(now, 0);
    }
    while (!synth.PlayedOut() || shown.size() < marks.size()) step();
    const auto spans = SoundingSpans(server.played);
    ASSERT_EQ(spans.size(), shown.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
      EXPECT_NEAR(server.HeardAt(spans[i].first), shown[i], 1000) << i;
    }
  }
}

TEST(Synth, RetuningKeepsThePhase) {
  host::sound::Synth plain(kRate, 512), retuned(kRate, 512);
  plain.Schedule(0, 440);
  retuned.Schedule(0, 440);
  retuned.Schedule(1234, 440);
  retuned.Schedule(2345, 440);
  EXPECT_EQ(Render(plain, 4800), Render(retuned, 4800));
}

TEST(Synth, SquareWaveAtItsFrequencyAndSilentAboveHearing) {
  host::sound::Synth synth(kRate, 512);
  synth.Schedule(0, 1000);
  const auto samples = Render(synth, 2 * kRate);
  int rising_edges = 0;
  for (std::size_t i = kRate + 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) ++rising_edges;
  }
  EXPECT_NEAR(rising_edges, 1000, 1);

  host::sound::Synth ultrasound(kRate, 512);
  ultrasound.Schedule(0, 1193181.0 / 11);
  EXPECT_TRUE(SoundingSpans(Render(ultrasound, 4800)).empty());
}

}  // namespace
