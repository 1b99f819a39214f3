// The speaker's sound: the square-wave synthesiser played through the
// user's sound server or, where none runs, an SDL2 sound device.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace host {

class Sound {
 public:
  Sound();
  // The last change (usually the closing tone's end) plays out first.
  ~Sound();
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  // Opens the sound on first use and waits until it plays; false when there
  // is no sound (then the speaker is silent). Gives up, for good, when a
  // sound server does not answer or `abandon` becomes true.
  bool Open(const std::function<bool()>& abandon);
  bool IsOpen() const { return device_ != nullptr; }
  // The speaker plays `hz` (0 = silent) from the program's time `micros` on.
  void Schedule(std::int64_t micros, double hz);
  // The place on the sound's time line of what the program does at its time
  // `micros` (now), and when what is at that place is heard, on the
  // program's clock: a picture shown with a sound waits for that moment.
  std::int64_t MarkAt(std::int64_t micros) const;
  std::int64_t HeardAt(std::int64_t mark) const;

 private:
  struct Device;
  std::unique_ptr<Device> device_;
  bool failed_ = false;
};

}  // namespace host
