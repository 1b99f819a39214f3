// The SDL2 functions the window and the sound take, from the library
// loaded at run time.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include "host/runtime_library.h"

namespace host {

struct SdlLibrary {
  RuntimeLibrary library{"libSDL2-2.0.so.0"};
#define TAKE_SDL(name) decltype(&SDL_##name) name = library.Get<decltype(&SDL_##name)>("SDL_" #name)
  TAKE_SDL(CloseAudioDevice);
  TAKE_SDL(CreateRGBSurfaceWithFormatFrom);
  TAKE_SDL(CreateWindow);
  TAKE_SDL(DestroyWindow);
  TAKE_SDL(FillRect);
  TAKE_SDL(FreeSurface);
  TAKE_SDL(GetCurrentVideoDriver);
  TAKE_SDL(GetDisplayUsableBounds);
  TAKE_SDL(GetVersion);
  TAKE_SDL(GetWindowSurface);
  TAKE_SDL(GetWindowWMInfo);
  TAKE_SDL(InitSubSystem);
  TAKE_SDL(OpenAudioDevice);
  TAKE_SDL(PauseAudioDevice);
  TAKE_SDL(PollEvent);
  TAKE_SDL(Quit);
  TAKE_SDL(QuitSubSystem);
  TAKE_SDL(SetHint);
  TAKE_SDL(SetWindowFullscreen);
  TAKE_SDL(SetWindowMinimumSize);
  TAKE_SDL(SetWindowSize);
  TAKE_SDL(StartTextInput);
  TAKE_SDL(UpdateWindowSurface);
  TAKE_SDL(UpdateWindowSurfaceRects);
  TAKE_SDL(UpperBlitScaled);
#undef TAKE_SDL
};

// SDL2, loaded at the first call; nullptr where it cannot be.
SdlLibrary* LoadSdl();
// Only once LoadSdl() has given the library.
SdlLibrary& Sdl();
// Lets SDL2 go, once its window and its sound have gone, where it was loaded.
void QuitSdl();

}  // namespace host
