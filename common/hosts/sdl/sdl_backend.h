// The SDL2 back end: the graphics window with its keys, and the speaker's sound.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host.h"

namespace host {

class SdlBackend {
 public:
  SdlBackend();
  ~SdlBackend();
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  bool OpenWindow(std::string_view title, const Palette& palette);
  // Called when the window's display connection is lost (the display
  // server ended, the connection was cut); the process then ends with
  // exit code 1, as nothing can be drawn or read from the window again.
  static void (*display_lost)();
  // Shows what the program showed at its time `micros` (now): at once when
  // no sound plays, else at the moment the sound device plays what the
  // program sounds now, so that a picture and its sound come together.
  void Show(const Screen& screen, const Area& changed, std::int64_t micros);
  // When the next screen kept for later is to be shown (INT64_MAX: none).
  std::int64_t NextShowMoment() const;
  // Shows every kept screen whose moment has come by `now`.
  void ShowDue(std::int64_t now);
  void CloseWindow();
  bool WindowOpen() const;
  // A descriptor that becomes readable when the window has events, or -1
  // when the display offers none (then the window must be polled).
  int EventDescriptor() const;

  // Handles the window's events: typed keys go to `keys` as DOS characters;
  // tells whether the user asked to break (Ctrl-C, Ctrl-Break) or closed
  // the window.
  enum class Request { kNone, kBreak, kClose };
  Request Pump(std::string& keys);

  // Opens the sound device on first use and waits until it plays; false
  // when there is no sound (then the speaker is silent). Gives up, for
  // good, when a sound server does not answer or `abandon` becomes true.
  bool OpenAudio(const std::function<bool()>& abandon);
  bool AudioOpen() const { return audio_ != nullptr; }
  // The speaker plays `hz` from the program's time `micros` on.
  void Speaker(std::int64_t micros, double hz);

 private:
  struct Window;
  struct Audio;
  bool OpenSdlAudio(Audio& audio);
  std::unique_ptr<Window> window_;
  std::unique_ptr<Audio> audio_;
  bool audio_failed_ = false;
  bool loaded_ = false;  // the SDL2 library was loaded
};

}  // namespace host
