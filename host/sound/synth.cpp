// PolyBLEP square wave: the jumps of the ideal wave are smoothed by a small
// polynomial over the two samples around them, which removes most aliasing.
#include "host/sound/synth.h"

#include <algorithm>

namespace host::sound {
namespace {

constexpr float kAmplitude = 0.25f;
// After this long without a change the clocks are matched afresh, so that a
// slow drift between the sound card and the program's clock never builds up.
constexpr std::int64_t kReanchorMicros = 1'000'000;
// How far beyond the card's lead a change is placed: room for the card's
// clock to drift and its requests to jitter while a tone sequence plays,
// plus one of its periods, by which a sound server's requests may run
// further ahead later than they did at first.
constexpr std::int64_t kMarginMicros = 5'000;

double PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

void SquareWave::Render(std::span<float> out, std::int64_t position,
                        std::deque<ToneChange>& changes) {
  const double nyquist = sample_rate_ / 2.0;
  for (float& sample : out) {
    while (!changes.empty() && changes.front().sample <= position) {
      if (hz_ == 0) phase_ = 0.25;  // a tone starts mid-way through its high half
      hz_ = changes.front().hz;
      changes.pop_front();
    }
    ++position;
    // Tones above the audible range would only alias: they stay silent.
    if (hz_ <= 0 || hz_ >= nyquist * 0.9) {
      sample = 0;
      continue;
    }
    const double dt = hz_ / sample_rate_;
    double value = phase_ < 0.5 ? 1.0 : -1.0;
    value += PolyBlep(phase_, dt);
    double shifted = phase_ + 0.5;
    if (shifted >= 1.0) shifted -= 1.0;
    value -= PolyBlep(shifted, dt);
    sample = static_cast<float>(value) * kAmplitude;
    phase_ += dt;
    if (phase_ >= 1.0) phase_ -= 1.0;
  }
}

TimeLine::TimeLine(int sample_rate, std::int64_t margin_samples)
    : sample_rate_(sample_rate), margin_samples_(margin_samples) {}

TimeLine::Placement TimeLine::Place(std::int64_t micros, std::int64_t clock, std::int64_t position,
                                    std::int64_t lead) const {
  // Just beyond what the card may already have asked for at `micros`.
  const std::int64_t earliest = clock + lead + margin_samples_;
  Placement placement{anchor_micros_, anchor_sample_, anchor_lead_, 0, 0};
  const auto place = [&] {
    return placement.anchor_sample + (micros - placement.anchor_micros) * sample_rate_ / 1'000'000;
  };
  if (!anchored_) {
    placement = {micros, earliest, lead, 0, 0};
  } else if (scheduled_hz_ == 0 && micros - anchor_micros_ > kReanchorMicros &&
             place() - last_change_sample_ > sample_rate_) {
    // After a silence the time line is placed afresh on the card's clock,
    // which follows the card through any stall, with the lead it had at
    // first: a lead that grew later (a burst of requests) does not delay
    // the tones against what the program shows.
    placement.anchor_sample = std::max(clock + anchor_lead_ + margin_samples_, position + 1) -
                              (micros - anchor_micros_) * sample_rate_ / 1'000'000;
  } else if (place() <= position) {
    // The card has run ahead (an underrun, or a lead that grew): move the
    // whole time line, keeping the distances between changes.
    placement.moved = earliest - place();
    placement.anchor_sample += placement.moved;
  }
  placement.sample = place();
  return placement;
}

void TimeLine::Take(const Placement& placement, double hz) {
  anchored_ = true;
  anchor_micros_ = placement.anchor_micros;
  anchor_sample_ = placement.anchor_sample;
  anchor_lead_ = placement.anchor_lead;
  moved_ += placement.moved;
  last_change_sample_ = placement.sample;
  scheduled_hz_ = hz;
}

Synth::Synth(int sample_rate, int period_samples)
    : sample_rate_(sample_rate),
      time_line_(sample_rate, sample_rate * kMarginMicros / 1'000'000 + period_samples),
      wave_(sample_rate) {}

std::int64_t Synth::CardClock(std::int64_t micros) const {
  if (!started_) return position_;
  return (micros - card_start_micros_) * sample_rate_ / 1'000'000;
}

TimeLine::Placement Synth::Place(std::int64_t micros) const {
  return time_line_.Place(micros, CardClock(micros), position_, lead_);
}

void Synth::Schedule(std::int64_t micros, double hz) {
  std::lock_guard lock(mutex_);
  const TimeLine::Placement placement = Place(micros);
  time_line_.Take(placement, hz);
  changes_.push_back({placement.sample, hz});
}

std::int64_t Synth::MarkAt(std::int64_t micros) const {
  std::lock_guard lock(mutex_);
  if (!started_) return kPlaysNow;
  return Place(micros).sample - time_line_.moved();
}

std::int64_t Synth::HeardAt(std::int64_t mark) const {
  std::lock_guard lock(mutex_);
  if (mark == kPlaysNow || !started_) return 0;
  // The card plays one sample per sample period from its start on.
  return card_start_micros_ + (mark + time_line_.moved()) * 1'000'000 / sample_rate_;
}

bool Synth::Settled(std::int64_t now_micros, std::int64_t quiet_micros) const {
  std::lock_guard lock(mutex_);
  return started_ && now_micros - lead_grown_micros_ >= quiet_micros;
}

bool Synth::PlayedOut() const {
  std::lock_guard lock(mutex_);
  return changes_.empty() && position_ >= time_line_.last_change_sample() + lead_;
}

std::int64_t Synth::lead_samples() const {
  std::lock_guard lock(mutex_);
  return lead_;
}

void Synth::Heard(std::int64_t sample, std::int64_t micros) {
  std::lock_guard lock(mutex_);
  if (!started_) {
    started_ = true;
    lead_grown_micros_ = micros;
  }
  card_start_micros_ = micros - sample * 1'000'000 / sample_rate_;
}

void Synth::Render(std::span<float> out, std::int64_t now_micros) {
  std::lock_guard lock(mutex_);
  if (!started_) {
    started_ = true;
    card_start_micros_ = now_micros;
    lead_grown_micros_ = now_micros;
  }
  const auto size = static_cast<std::int64_t>(out.size());
  if (wave_.silent() && (changes_.empty() || changes_.front().sample >= position_ + size)) {
    // Silence with no change due: most of the time, and cheap.
    std::fill(out.begin(), out.end(), 0.0f);
  } else {
    wave_.Render(out, position_, changes_);
  }
  position_ += size;
  // The card plays one sample per sample period from its first request on;
  // how far its requests run ahead of that is its buffer.
  const std::int64_t lead = position_ - CardClock(now_micros);
  if (lead < 0) {
    // It stalled (an underrun, or it started playing late): its clock slips.
    card_start_micros_ = now_micros - position_ * 1'000'000 / sample_rate_;
  } else if (lead > lead_) {
    if (lead > lead_ + sample_rate_ / 1000) lead_grown_micros_ = now_micros;
    lead_ = lead;
  }
}

}  // namespace host::sound
