#include "tests/kit/tone_finder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kit {

std::vector<ToneChange> FindToneChanges(std::span<const std::int16_t> x, int rate,
                                        std::span<const double> known) {
  const double per_second = rate;
  const auto classify = [&](double half_period) -> double {
    for (double hz : known) {
      if (std::abs(half_period - per_second / (2 * hz)) < 0.01 * per_second / (2 * hz) + 1)
        return hz;
    }
    return 0;
  };
  const auto nearest = [&](double hz) {
    return *std::min_element(known.begin(), known.end(), [&](double a, double b) {
      return std::abs(a - hz) < std::abs(b - hz);
    });
  };
  constexpr int kThreshold = 400;
  const std::size_t gap = static_cast<std::size_t>(rate / 1000);  // 1 ms of silence ends a tone
  std::vector<ToneChange> changes;
  std::size_t i = 0;
  while (i < x.size()) {
    while (i < x.size() && std::abs(x[i]) <= kThreshold) ++i;
    if (i >= x.size()) break;
    const std::size_t onset = i;
    std::size_t last = i;
    while (i < x.size() && i - last <= gap) {
      if (std::abs(x[i]) > kThreshold) last = i;
      ++i;
    }
    // Zero crossings within the tone, between samples. Crossings closer
    // than a millisecond to the one before (or to the onset) are ringing
    // where a resampled wave jumps, not the wave: the highest tone's half
    // period is 2.3 ms.
    std::vector<double> crossings;
    for (std::size_t j = onset; j < last; ++j) {
      if ((x[j] > 0) != (x[j + 1] > 0) && x[j] != x[j + 1]) {
        const double at = j + static_cast<double>(x[j]) / (x[j] - x[j + 1]);
        const double before = crossings.empty() ? static_cast<double>(onset) : crossings.back();
        if (at - before < per_second / 1000.0) {
          if (!crossings.empty()) crossings.pop_back();  // the pair is ringing
          continue;
        }
        crossings.push_back(at);
      }
    }
    if (crossings.empty()) continue;
    // A tone starts a quarter period before its first crossing.
    double hz = nearest(per_second / (4 * (crossings[0] - onset)));
    changes.push_back({static_cast<double>(onset), hz});
    for (std::size_t j = 0; j + 1 < crossings.size(); ++j) {
      const double half = crossings[j + 1] - crossings[j];
      const double clean = classify(half);
      if (clean == hz) continue;
      if (clean != 0 && j < 3 && changes.back().sample == onset) {
        // The first half periods tell a tone's pitch better than its onset
        // does where the wave rises softly (a resampled one): the onset's.
        hz = clean;
        changes.back().hz = hz;
        continue;
      }
      // The last half period ends where the tone was cut, on the ringing
      // of its drop to silence: its length tells no pitch.
      if (j + 2 >= crossings.size()) break;
      if (clean != 0) {  // changed at the crossing itself
        hz = clean;
        changes.push_back({crossings[j], hz});
        continue;
      }
      const double next = classify(crossings[j + 2] - crossings[j + 1]);
      if (next == 0 || next == hz) continue;
      const double a = hz / per_second, b = next / per_second;
      changes.push_back({crossings[j] + (0.5 - b * half) / (a - b), next});
      hz = next;
    }
    changes.push_back({static_cast<double>(last + 1), 0});
  }
  return changes;
}

}  // namespace kit
