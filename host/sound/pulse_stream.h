// The speaker's sound through a PulseAudio server (or PipeWire's server for
// PulseAudio clients), which says when each sample is heard: the picture
// shown with a sound then waits for exactly the path's delay, whatever the
// server buffers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "host/sound/synth.h"

namespace host {

class PulseStream {
 public:
  enum class Outcome {
    kPlaying,       // the stream plays what the synthesiser renders
    kNoServer,      // no server to talk to: another sound path may serve
    kNotAnswering,  // a server that does not answer in time: silence
  };

  // Connects to the user's server and starts a stream of `synth`'s sound;
  // gives up after `limit_micros` without an answer, or once `abandon` is
  // true (both kNotAnswering).
  static std::unique_ptr<PulseStream> Open(sound::Synth& synth, std::int64_t limit_micros,
                                           const std::function<bool()>& abandon, Outcome& outcome);
  ~PulseStream();
  PulseStream(const PulseStream&) = delete;
  PulseStream& operator=(const PulseStream&) = delete;

 private:
  struct Connection;
  explicit PulseStream(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace host
