// The desktop synthesiser's square wave and time line, for the page's tests
// to compare its speaker with:
//
//   synth_reference wave RATE FRAMES < CHANGES   lines "frame hz"; prints
//       FRAMES samples as little-endian 32-bit floats
//   synth_reference place RATE MARGIN < EVENTS   lines "take micros clock
//       position lead hz" or "mark micros clock position lead"; prints a
//       line per event: the change's frame, or the mark (frame less moves)
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <string>
#include <vector>

#include "host/sound/synth.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string mode = argv[1];
  const int rate = std::atoi(argv[2]);
  if (mode == "wave") {
    std::deque<host::sound::ToneChange> changes;
    host::sound::ToneChange change{};
    while (std::cin >> change.sample >> change.hz) changes.push_back(change);
    host::sound::SquareWave wave(rate);
    std::vector<float> samples(static_cast<std::size_t>(std::atol(argv[3])));
    // In the page's own blocks of 128 frames, as the worklet renders.
    for (std::size_t at = 0; at < samples.size(); at += 128) {
      const std::size_t count = std::min<std::size_t>(128, samples.size() - at);
      wave.Render(std::span(samples).subspan(at, count), static_cast<std::int64_t>(at), changes);
    }
    std::fwrite(samples.data(), sizeof(float), samples.size(), stdout);
    return 0;
  }
  if (mode == "place") {
    host::sound::TimeLine line(rate, std::atol(argv[3]));
    std::string kind;
    std::int64_t micros = 0, clock = 0, position = 0, lead = 0;
    while (std::cin >> kind >> micros >> clock >> position >> lead) {
      const host::sound::TimeLine::Placement placement = line.Place(micros, clock, position, lead);
      if (kind == "take") {
        double hz = 0;
        std::cin >> hz;
        line.Take(placement, hz);
        std::cout << placement.sample << "\n";
      } else {
        std::cout << placement.sample - line.moved() << "\n";
      }
    }
    return 0;
  }
  return 2;
}
