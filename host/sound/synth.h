// A speaker synthesiser: a band-limited square wave whose frequency changes
// at sample-exact moments taken from the program's own clock.
//
// The sound card asks for samples ahead of what it plays; how far ahead
// depends on the sound path (a few milliseconds on a bare card, hundreds
// through some desktops and Bluetooth). The synthesiser learns that lead from
// when the card asks and how much, and places every change just beyond it,
// so that the distances between changes are kept on any path.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>

namespace host::sound {

// A change of the speaker's frequency (0 = silent) at a sample of the card.
struct ToneChange {
  std::int64_t sample;
  double hz;
};

// The square wave itself: band-limited (PolyBLEP), its frequency changing at
// the samples its changes name. The page's worklet (web/speaker.js) is the
// same wave in JavaScript; a test holds the two to the same samples.
class SquareWave {
 public:
  explicit SquareWave(int sample_rate) : sample_rate_(sample_rate) {}
  // The samples from `position` on, in -1..1 times the amplitude; the
  // changes due by each sample are taken from the front of `changes`.
  void Render(std::span<float> out, std::int64_t position, std::deque<ToneChange>& changes);
  bool silent() const { return hz_ == 0; }

 private:
  const int sample_rate_;
  double hz_ = 0;
  double phase_ = 0;
};

// The program's time line laid on the card's samples: where a change the
// program makes at its time `micros` goes, so that the distances between
// changes are the program's. The page's speaker (web/tone_time_line.js)
// follows the same rules; a test holds the two to the same places.
class TimeLine {
 public:
  // `margin_samples`: how far beyond the card's lead a change is placed.
  TimeLine(int sample_rate, std::int64_t margin_samples);

  struct Placement {
    std::int64_t anchor_micros, anchor_sample, anchor_lead, sample;
    std::int64_t moved;  // how far the time line had to move for it
  };
  // Where a change at `micros` goes when the card's clock reads `clock`
  // samples, it has rendered up to `position` and asks `lead` samples
  // ahead of playing. Changes nothing.
  Placement Place(std::int64_t micros, std::int64_t clock, std::int64_t position,
                  std::int64_t lead) const;
  // A change of the speaker to `hz` at `placement`.
  void Take(const Placement& placement, double hz);
  // How far the time line has moved since the start, in samples: what was
  // marked before a move is heard that much later.
  std::int64_t moved() const { return moved_; }
  std::int64_t last_change_sample() const { return last_change_sample_; }

 private:
  const int sample_rate_;
  const std::int64_t margin_samples_;
  bool anchored_ = false;
  std::int64_t anchor_micros_ = 0;
  std::int64_t anchor_sample_ = 0;
  std::int64_t anchor_lead_ = 0;
  std::int64_t last_change_sample_ = 0;
  double scheduled_hz_ = 0;
  std::int64_t moved_ = 0;
};

class Synth {
 public:
  // `period_samples`: how many samples the card asks for at a time.
  Synth(int sample_rate, int period_samples);

  // From the program's thread: the speaker plays `hz` (0 = silent) from the
  // program's time `micros` on.
  void Schedule(std::int64_t micros, double hz);
  // From the audio thread: the next samples, in -1..1, asked for by the card
  // at the program's time `now_micros`.
  void Render(std::span<float> out, std::int64_t now_micros);
  // From the audio thread, when the sound path can tell: the card's sample
  // `sample` is heard at the program's time `micros`. Without this the card
  // is taken to play from its first request on, slipping when it stalls.
  void Heard(std::int64_t sample, std::int64_t micros);

  // Marks the place on the card's time line of what the program does at its
  // time `micros` (now), so that what is shown with a sound can be shown when
  // the card plays that sound: at HeardAt(mark), on the program's clock. The
  // moment moves with the card's time line when it stalls or runs ahead.
  std::int64_t MarkAt(std::int64_t micros) const;
  std::int64_t HeardAt(std::int64_t mark) const;

  // True once the card has asked for samples and its lead has stopped
  // growing for `quiet_micros` (the start-up burst that fills its buffer
  // is over), so that the first change can be placed right.
  bool Settled(std::int64_t now_micros, std::int64_t quiet_micros) const;
  // True once every scheduled change has been played by the card: it has
  // asked for a whole lead of samples beyond the last one.
  bool PlayedOut() const;

  int sample_rate() const { return sample_rate_; }
  // How far ahead of playing the card asks, in samples (for tests).
  std::int64_t lead_samples() const;

 private:
  static constexpr std::int64_t kPlaysNow = INT64_MIN;
  std::int64_t CardClock(std::int64_t micros) const;
  TimeLine::Placement Place(std::int64_t micros) const;

  const int sample_rate_;
  mutable std::mutex mutex_;
  std::deque<ToneChange> changes_;
  TimeLine time_line_;
  // What the card has shown of itself: when it first asked, how far its
  // requests run ahead of a steady playing clock started then, and when
  // that lead last grew.
  bool started_ = false;
  std::int64_t card_start_micros_ = 0;
  std::int64_t lead_ = 0;
  std::int64_t lead_grown_micros_ = 0;
  // Audio thread state.
  std::int64_t position_ = 0;
  SquareWave wave_;
};

}  // namespace host::sound
