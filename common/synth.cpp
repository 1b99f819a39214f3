// PolyBLEP square wave: the jumps of the ideal wave are smoothed by a small
// polynomial over the two samples around them, which removes most aliasing.
#include "synth.h"

namespace sound {
namespace {

constexpr float kAmplitude = 0.25f;
// After this long without a change the clocks are matched afresh, so that a
// slow drift between the sound card and the program's clock never builds up.
constexpr std::int64_t kReanchorMicros = 1'000'000;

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

Synth::Synth(int sample_rate, int latency_samples)
    : sample_rate_(sample_rate), latency_samples_(latency_samples) {}

std::int64_t Synth::SampleAt(std::int64_t micros) {
  const auto place = [&] {
    return anchor_sample_ + (micros - anchor_micros_) * sample_rate_ / 1'000'000;
  };
  const std::int64_t earliest = position_ + latency_samples_ / 4;
  if (!anchored_ || (scheduled_hz_ == 0 && micros - anchor_micros_ > kReanchorMicros &&
                     place() - last_change_sample_ > sample_rate_)) {
    anchored_ = true;
    anchor_micros_ = micros;
    anchor_sample_ = position_ + latency_samples_;
  } else if (place() < earliest) {
    // The card has run ahead (an underrun, or drift): move the whole time
    // line, keeping the distances between changes.
    anchor_sample_ += earliest - place() + latency_samples_ / 2;
  }
  return place();
}

void Synth::Schedule(std::int64_t micros, double hz) {
  std::lock_guard lock(mutex_);
  const std::int64_t sample = SampleAt(micros);
  changes_.push_back({sample, hz});
  last_change_sample_ = sample;
  scheduled_hz_ = hz;
}

void Synth::Render(std::span<float> out) {
  std::lock_guard lock(mutex_);
  const double nyquist = sample_rate_ / 2.0;
  for (float& sample : out) {
    while (!changes_.empty() && changes_.front().sample <= position_) {
      if (hz_ == 0) phase_ = 0.25;  // a tone starts mid-way through its high half
      hz_ = changes_.front().hz;
      changes_.pop_front();
    }
    ++position_;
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

}  // namespace sound
