// The real host's one monotonic clock, in microseconds: the program's waits
// and the sound device's requests are timed by the same clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace host {

inline std::int64_t MonotonicMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The sound paths' short polls while a device or server starts or plays out.
inline void SleepMicros(std::int64_t micros) {
  std::this_thread::sleep_for(std::chrono::microseconds(micros));
}

}  // namespace host
