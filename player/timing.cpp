// Calibration by doubling and refining, as the start-up line announces it.
#include "player/timing.h"

#include "dos/dos.h"
#include "dos/helpers.h"

namespace player {
namespace {

constexpr unsigned kProbeMillis = 1001;
constexpr std::int64_t kDoublingLimit = 1'000'000'000;
constexpr int kRefinementSteps = 9;

std::int32_t slowdown_factor = 1;

int Seconds() {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
  dos::ClockRead(hour, minute, second, hundredths);
  return second;
}

// Reads the clock until its seconds change: the next wait starts just after
// a second boundary. Gives the new seconds.
int SecondBoundary() {
  const int start = Seconds();
  int now = start;
  while (now == start) now = Seconds();
  return now;
}

}  // namespace

bool ProbeReachesNextSecond(std::int64_t count) {
  const int start = SecondBoundary();
  for (std::int64_t i = 0; i < count; ++i) dos::WaitMs(kProbeMillis);
  return Seconds() != start;  // only the seconds field: a whole minute does not count
}

void CalibrateSlowdown() {
  dos::MaskInterrupts();
  std::int64_t count = 1;
  while (!ProbeReachesNextSecond(count)) {
    count *= 2;
    if (count > kDoublingLimit) break;
  }
  if (count != 1) {
    const std::int64_t step = count / 10;
    std::int64_t base = count;
    for (int j = 1; j <= kRefinementSteps; ++j) {
      base = count - step * j;
      if (!ProbeReachesNextSecond(base) || j == kRefinementSteps) break;
    }
    count = step + base;
  }
  slowdown_factor = static_cast<std::int32_t>(count);
  dos::UnmaskInterrupts();
}

std::int32_t SlowdownFactor() {
  return slowdown_factor;
}

void PacedDelay(std::uint16_t milliseconds) {
  dos::MaskInterrupts();
  const std::int32_t repeats = slowdown_factor;
  for (std::int32_t i = 0; i < repeats; ++i) dos::WaitMs(milliseconds);
  dos::UnmaskInterrupts();
}

}  // namespace player
