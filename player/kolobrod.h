// KOLOBROD's program: calibrates its timing, plays the cartoon, waits for a key.
#pragma once

namespace player {

// The 92 steps of the script.
void PlayScript();
void Kolobrod();

}  // namespace player
