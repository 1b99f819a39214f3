// The player's timing: the slowdown factor measured against the clock at
// start-up, and the paced wait that every pause of the cartoon goes through.
#pragma once

#include <cstdint>

namespace player {

// Measures SlowdownFactor: how many nominal waits it takes for one to last
// as long as the clock says. At least one second; 1 where WaitMs keeps time.
void CalibrateSlowdown();
std::int32_t SlowdownFactor();
// WaitMs (milliseconds), SlowdownFactor times, with interrupts held off.
void PacedDelay(std::uint16_t milliseconds);

// One probe run: after a second boundary, `count` waits of 1001 ms; true
// when the clock's seconds field moved on meanwhile.
bool ProbeReachesNextSecond(std::int64_t count);

}  // namespace player
