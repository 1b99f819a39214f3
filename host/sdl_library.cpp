// SDL2, loaded when the window or the sound first needs it.
#include "host/sdl_library.h"

namespace host {

namespace {

bool sdl_used = false;

}  // namespace

SdlLibrary* LoadSdl() {
  static SdlLibrary* const library = [] {
    auto* made = new SdlLibrary;  // never destroyed: its threads may outlive what asked for it
    return made->library.loaded() ? made : nullptr;
  }();
  if (library != nullptr) sdl_used = true;
  return library;
}

SdlLibrary& Sdl() {
  return *LoadSdl();
}

void QuitSdl() {
  if (sdl_used) Sdl().Quit();
}

}  // namespace host
