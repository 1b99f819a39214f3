// The SDL2 window: the screen drawn by the processor into the window's own
// buffer, scaled by the largest whole number that fits.
#include "host/window/sdl_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>

#include "formats/cp866.h"
#include "host/keys.h"
#include "host/runtime_library.h"
#include "host/sdl_library.h"

namespace host {
namespace {

// Keys that produce no text, as DOS characters: 0 marks an extended key.
struct SpecialKey {
  SDL_Keycode key;
  std::uint8_t first, second;
};

// clang-format off
constexpr std::array<SpecialKey, 27> kSpecialKeys = {{
    // SDL key          DOS characters
    {SDLK_RETURN,       keys::kEnter, 0},
    {SDLK_KP_ENTER,     keys::kEnter, 0},
    {SDLK_BACKSPACE,    keys::kBackspace, 0},
    {SDLK_TAB,          keys::kTab, 0},
    {SDLK_ESCAPE,       keys::kEscape, 0},
    {SDLK_UP,           0, keys::scan::kUp},
    {SDLK_DOWN,         0, keys::scan::kDown},
    {SDLK_LEFT,         0, keys::scan::kLeft},
    {SDLK_RIGHT,        0, keys::scan::kRight},
    {SDLK_HOME,         0, keys::scan::kHome},
    {SDLK_END,          0, keys::scan::kEnd},
    {SDLK_PAGEUP,       0, keys::scan::kPageUp},
    {SDLK_PAGEDOWN,     0, keys::scan::kPageDown},
    {SDLK_INSERT,       0, keys::scan::kInsert},
    {SDLK_DELETE,       0, keys::scan::kDelete},
    {SDLK_F1,           0, keys::scan::kF1},
    {SDLK_F2,           0, keys::scan::kF2},
    {SDLK_F3,           0, keys::scan::kF3},
    {SDLK_F4,           0, keys::scan::kF4},
    {SDLK_F5,           0, keys::scan::kF5},
    {SDLK_F6,           0, keys::scan::kF6},
    {SDLK_F7,           0, keys::scan::kF7},
    {SDLK_F8,           0, keys::scan::kF8},
    {SDLK_F9,           0, keys::scan::kF9},
    {SDLK_F10,          0, keys::scan::kF10},
    {SDLK_F11,          0, keys::scan::kF11},
    {SDLK_F12,          0, keys::scan::kF12},
}};
// clang-format on

int InitialScale() {
  SDL_Rect usable{};
  if (Sdl().GetDisplayUsableBounds(0, &usable) != 0) return 1;
  const int by_width = usable.w * 9 / 10 / kScreenWidth;
  const int by_height = usable.h * 9 / 10 / kScreenHeight;
  return std::max(1, std::min(by_width, by_height));
}

// SDL falls back to drivers that show nothing to anyone ("offscreen",
// "dummy") when no display is reachable; those count as no display unless
// the user named them.
bool IsInvisibleDriver(const char* driver) {
  if (driver == nullptr) return true;
  const std::string name = driver;
  if (name != "offscreen" && name != "dummy") return false;
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  if (wanted == nullptr) return true;
  std::string list = wanted;
  for (char& c : list) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(',', start), list.size());
    if (list.substr(start, end - start) == name) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

// Neither the display nor the window can be used again.
[[noreturn]] static void EndOnLostDisplay() {
  if (SdlWindow::display_lost != nullptr) SdlWindow::display_lost();
  _exit(1);
}

struct SdlWindow::Shown {
  SDL_Window* window = nullptr;
  SDL_Surface* picture = nullptr;  // the 640 x 480 screen in the window's colours
  std::array<std::uint32_t, 16> colours{};
  std::array<std::uint32_t, kScreenWidth * kScreenHeight> pixels{};
  bool fullscreen = false;
  bool alt_text = false;      // the text an Alt key gives too is not typed
  int event_descriptor = -1;  // the display connection, when it can be waited on

  ~Shown() {
    if (picture) Sdl().FreeSurface(picture);
    if (window) Sdl().DestroyWindow(window);
    Sdl().QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Shows `changed` of `shown`.
  void Present(const ScreenPixels& shown, const Area& changed) {
    for (int y = changed.top; y <= changed.bottom; ++y) {
      for (int x = changed.left; x <= changed.right; ++x) {
        const int i = y * kScreenWidth + x;
        pixels[i] = colours[shown[i]];
      }
    }
    Redraw(changed);
  }
  // The picture scaled by the largest whole number that fits, centred on black.
  void Redraw() {
    SDL_Surface* surface = Sdl().GetWindowSurface(window);
    if (surface == nullptr) return;
    Sdl().FillRect(surface, nullptr, 0);
    Blit(surface, kWholeScreen);
    Sdl().UpdateWindowSurface(window);
  }
  // Only the part of the picture that changed: a band frame costs its band.
  void Redraw(const Area& changed) {
    SDL_Surface* surface = Sdl().GetWindowSurface(window);
    if (surface == nullptr) return;
    SDL_Rect shown = Blit(surface, changed);
    Sdl().UpdateWindowSurfaceRects(window, &shown, 1);
  }
  // Copies `area` of the picture to its place in the window; gives that place.
  SDL_Rect Blit(SDL_Surface* surface, const Area& area) {
    const int scale = std::max(1, std::min(surface->w / kScreenWidth, surface->h / kScreenHeight));
    const int left = (surface->w - kScreenWidth * scale) / 2;
    const int top = (surface->h - kScreenHeight * scale) / 2;
    SDL_Rect from{area.left, area.top, area.right - area.left + 1, area.bottom - area.top + 1};
    const SDL_Rect place{left + from.x * scale, top + from.y * scale, from.w * scale,
                         from.h * scale};
    SDL_Rect to = place;  // the blit clips it
    Sdl().UpperBlitScaled(picture, &from, surface, &to);
    return place;
  }
};

void (*SdlWindow::display_lost)() = nullptr;

SdlWindow::SdlWindow(std::function<std::int64_t(std::int64_t)> heard_at)
    : ScreenOutput(std::move(heard_at)) {}
SdlWindow::~SdlWindow() = default;

bool SdlWindow::Open(std::string_view title, const Palette& palette) {
  if (window_) return true;
  if (LoadSdl() == nullptr) return false;
  // The window is drawn by the processor into the window's own buffer: no
  // OpenGL for a 640 x 480 picture in 16 colours.
  Sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  std::unique_ptr<Shown> window;
  {
    // Drivers that find no display say so on standard error; here that is
    // the graphics error the program reports itself.
    QuietStandardError quiet;
    if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    window = std::make_unique<Shown>();  // from here on it ends the video subsystem
    if (IsInvisibleDriver(Sdl().GetCurrentVideoDriver())) return false;
    const int scale = InitialScale();
    window->window = Sdl().CreateWindow(std::string(title).c_str(), SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                                        kScreenHeight * scale, SDL_WINDOW_RESIZABLE);
    if (!window->window) return false;
  }
  Sdl().SetWindowMinimumSize(window->window, kScreenWidth, kScreenHeight);
  window->picture =
      Sdl().CreateRGBSurfaceWithFormatFrom(window->pixels.data(), kScreenWidth, kScreenHeight, 32,
                                           kScreenWidth * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!window->picture) return false;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    window->colours[i] =
        0xFF000000u | palette[i].red << 16 | palette[i].green << 8 | palette[i].blue;
  }
  window->pixels.fill(window->colours[0]);
  SDL_SysWMinfo info{};
  Sdl().GetVersion(&info.version);
  if (Sdl().GetWindowWMInfo(window->window, &info) && info.subsystem == SDL_SYSWM_X11) {
    window->event_descriptor = ConnectionNumber(info.info.x11.display);
    // Xlib's own handlers of a lost display connection and of a protocol
    // error (the window destroyed from outside) end the process with their
    // message; these let the program end as after any graphics error, its
    // terminal restored. The window's library sets handlers of its own
    // around the calls whose errors it expects.
    using IoErrorHandler = int (*)(::Display*);
    using ErrorHandler = int (*)(::Display*, XErrorEvent*);
    RuntimeLibrary x11("libX11.so.6", true);
    const auto set_io_handler = x11.Get<IoErrorHandler (*)(IoErrorHandler)>("XSetIOErrorHandler");
    const auto set_handler = x11.Get<ErrorHandler (*)(ErrorHandler)>("XSetErrorHandler");
    if (x11.loaded()) {
      set_io_handler([](::Display*) -> int { EndOnLostDisplay(); });
      set_handler([](::Display*, XErrorEvent*) -> int { EndOnLostDisplay(); });
    }
  }
  window->Redraw();
  Sdl().StartTextInput();
  window_ = std::move(window);
  return true;
}

void SdlWindow::Present(const ScreenPixels& shown, const Area& changed) {
  window_->Present(shown, changed);
}

void SdlWindow::Close() {
  window_.reset();
  Forget();
}

bool SdlWindow::IsOpen() const {
  return window_ != nullptr;
}

int SdlWindow::EventDescriptor() const {
  return window_ ? window_->event_descriptor : -1;
}

bool SdlWindow::NeedsPolling() const {
  return window_ && window_->event_descriptor < 0;
}

SdlWindow::Request SdlWindow::Pump(std::string& keys) {
  if (!window_) return Request::kNone;
  bool break_requested = false, closed = false;
  SDL_Event event;
  while (Sdl().PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        closed = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed = true;
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
            (event.window.data1 < kScreenWidth || event.window.data2 < kScreenHeight)) {
          // Without a window manager to keep the minimum size, keep it here.
          Sdl().SetWindowSize(window_->window, std::max(event.window.data1, kScreenWidth),
                              std::max(event.window.data2, kScreenHeight));
        }
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          window_->Redraw();
        }
        break;
      case SDL_TEXTINPUT: {
        if (window_->alt_text) {
          window_->alt_text = false;
          break;
        }
        formats::cp866::Utf8Decoder decoder;
        for (const char* c = event.text.text; *c != '\0'; ++c) {
          if (auto code_point = decoder.Feed(static_cast<std::uint8_t>(*c))) {
            if (auto dos = formats::cp866::FromUnicode(*code_point))
              keys += static_cast<char>(*dos);
          }
        }
        break;
      }
      case SDL_KEYDOWN: {
        const SDL_Keycode key = event.key.keysym.sym;
        const Uint16 modifiers = event.key.keysym.mod;
        window_->alt_text = false;
        if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (modifiers & KMOD_ALT)) {
          window_->fullscreen = !window_->fullscreen;
          Sdl().SetWindowFullscreen(window_->window,
                                    window_->fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
          break;
        }
        if (key == SDLK_PAUSE && (modifiers & KMOD_CTRL)) {
          break_requested = true;
          break;
        }
        if ((modifiers & KMOD_CTRL) && key >= SDLK_a && key <= SDLK_z) {
          if (key == SDLK_c) {
            break_requested = true;
          } else {
            keys += static_cast<char>(key - SDLK_a + 1);
          }
          break;
        }
        // Alt and a letter or digit: 0 and the key's scan code, as on DOS
        // (AltGr, which types characters on many layouts, is no Alt here).
        if ((modifiers & KMOD_ALT) && !(modifiers & (KMOD_CTRL | KMOD_MODE)) && key < 128) {
          if (const std::uint8_t scan = keys::AltScanCode(static_cast<char>(key))) {
            keys += '\0';
            keys += static_cast<char>(scan);
            window_->alt_text = true;
            break;
          }
        }
        for (const SpecialKey& special : kSpecialKeys) {
          if (special.key != key) continue;
          keys += static_cast<char>(special.first);
          if (special.first == 0) keys += static_cast<char>(special.second);
        }
        break;
      }
      default:
        break;
    }
  }
  if (closed) return Request::kClose;
  return break_requested ? Request::kBreak : Request::kNone;
}

}  // namespace host
