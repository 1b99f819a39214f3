// Tone changes found in a recording of square waves, as a listener would
// place them: for measuring when the sound of a show was heard.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kit {

// From this sample on (a fraction where it falls between two), `hz`; 0 is
// silence.
struct ToneChange {
  double sample;
  double hz;
};

// Finds every onset, end and change of frequency of the square waves in
// `samples`, recorded at `rate`, whose frequencies are among `tones`.
// Between zero crossings lie half periods; a half period that matches none
// of the tones holds a change, whose place follows from the phase the two
// frequencies add up to across it.
std::vector<ToneChange> FindToneChanges(std::span<const std::int16_t> samples, int rate,
                                        std::span<const double> tones);

}  // namespace kit
