// A speaker synthesiser: a band-limited square wave whose frequency changes
// at sample-exact moments taken from the program's own clock.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>

namespace sound {

class Synth {
 public:
  // `latency_samples`: how far ahead of the sound card's position a change
  // is placed, so that it is never in the past when the card gets there.
  Synth(int sample_rate, int latency_samples);

  // From the program's thread: the speaker plays `hz` (0 = silent) from the
  // program's time `micros` on.
  void Schedule(std::int64_t micros, double hz);
  // From the audio thread: the next samples, in -1..1.
  void Render(std::span<float> out);

  int sample_rate() const { return sample_rate_; }

 private:
  struct Change {
    std::int64_t sample;
    double hz;
  };
  std::int64_t SampleAt(std::int64_t micros);

  const int sample_rate_;
  const int latency_samples_;
  std::mutex mutex_;
  std::deque<Change> changes_;
  bool anchored_ = false;
  std::int64_t anchor_micros_ = 0;
  std::int64_t anchor_sample_ = 0;
  std::int64_t last_change_sample_ = 0;
  double scheduled_hz_ = 0;
  // Audio thread state.
  std::int64_t position_ = 0;
  double hz_ = 0;
  double phase_ = 0;
};

}  // namespace sound
