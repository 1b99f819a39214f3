// SDL2 window (integer-scaled, aspect kept) and the speaker's sound (the
// square-wave synthesiser, through a sound server or SDL2 audio).
#include "sdl_backend.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>

#include "cp866.h"
#include "key_decoder.h"
#include "monotonic_clock.h"
#include "pulse_stream.h"
#include "screen_queue.h"
#include "synth.h"

namespace host {
namespace {

// The SDL2 library is loaded only when a window or a sound is first wanted:
// programs that never need one do not pay for loading it and its dozens of
// libraries, and run even where it is not installed.
#define SDL_FUNCTIONS(X)            \
  X(CloseAudioDevice)               \
  X(CreateRGBSurfaceWithFormatFrom) \
  X(CreateWindow)                   \
  X(DestroyWindow)                  \
  X(FillRect)                       \
  X(FreeSurface)                    \
  X(GetCurrentVideoDriver)          \
  X(GetDisplayUsableBounds)         \
  X(GetVersion)                     \
  X(GetWindowSurface)               \
  X(GetWindowWMInfo)                \
  X(InitSubSystem)                  \
  X(OpenAudioDevice)                \
  X(PauseAudioDevice)               \
  X(PollEvent)                      \
  X(Quit)                           \
  X(QuitSubSystem)                  \
  X(SetHint)                        \
  X(SetWindowFullscreen)            \
  X(SetWindowMinimumSize)           \
  X(SetWindowSize)                  \
  X(StartTextInput)                 \
  X(UpdateWindowSurface)            \
  X(UpdateWindowSurfaceRects)       \
  X(UpperBlitScaled)

struct SdlLibrary {
#define DECLARE(name) decltype(&SDL_##name) name = nullptr;
  SDL_FUNCTIONS(DECLARE)
#undef DECLARE
  void* handle = nullptr;

  static SdlLibrary* Get() {
    static SdlLibrary library;
    static const bool loaded = library.Load();
    return loaded ? &library : nullptr;
  }

 private:
  bool Load() {
    handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    bool complete = true;
#define LOAD(name)                                                             \
  name = reinterpret_cast<decltype(&SDL_##name)>(dlsym(handle, "SDL_" #name)); \
  complete = complete && name != nullptr;
    SDL_FUNCTIONS(LOAD)
#undef LOAD
    return complete;
  }
};

// Only for use once SdlLibrary::Get() has succeeded.
SdlLibrary& Sdl() {
  return *SdlLibrary::Get();
}

constexpr int kSampleRate = 48000;
// The synthesiser keeps tone moments exact whatever the device buffers, so
// the period is chosen for few wake-ups (about 43 ms) rather than low latency.
constexpr int kAudioBufferSamples = 2048;
// The device's start-up burst is over once its lead has not grown for two of
// its periods; a device that never settles is waited for no longer than the
// limit.
constexpr std::int64_t kSettleQuietMicros =
    2 * std::int64_t{kAudioBufferSamples} * 1'000'000 / kSampleRate;
constexpr std::int64_t kSettleLimitMicros = 500'000;
// At the end the last change is waited for at most this long, then this much
// silence follows it.
constexpr std::int64_t kPlayOutLimitMicros = 2'000'000;
constexpr std::int64_t kPlayOutTailMicros = 30'000;
// A sound server that has not answered within this is taken to be hung.
constexpr std::int64_t kServerAnswerLimitMicros = 2'000'000;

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

// Opening audio may make the sound libraries complain on standard error about
// missing devices or a home folder they cannot write; no sound device is no
// error here, so that stays quiet.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, STDERR_FILENO);
      close(null);
    }
  }
  ~QuietStandardError() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }

 private:
  int saved_;
};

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
  if (SdlBackend::display_lost != nullptr) SdlBackend::display_lost();
  _exit(1);
}

struct SdlBackend::Window {
  SDL_Window* window = nullptr;
  SDL_Surface* picture = nullptr;  // the 640 x 480 screen in the window's colours
  std::array<std::uint32_t, 16> colours{};
  std::array<std::uint32_t, kScreenWidth * kScreenHeight> pixels{};
  Screen shown{};     // the colour numbers of `pixels`
  ScreenQueue later;  // shown by the program, to be shown with their sound
  bool fullscreen = false;
  int event_descriptor = -1;  // the display connection, when it can be waited on

  ~Window() {
    if (picture) Sdl().FreeSurface(picture);
    if (window) Sdl().DestroyWindow(window);
    Sdl().QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Shows `changed` of `shown`.
  void Present(const Area& changed) {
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

struct SdlBackend::Audio {
  sound::Synth synth{kSampleRate, kAudioBufferSamples};
  // One of the two sound paths: a PulseAudio stream, or an SDL device.
  std::unique_ptr<PulseStream> pulse;
  SDL_AudioDeviceID device = 0;

  static void Callback(void* self, Uint8* stream, int length) {
    auto* audio = static_cast<Audio*>(self);
    audio->synth.Render({reinterpret_cast<float*>(stream), length / sizeof(float)},
                        MonotonicMicros());
  }
  // The device's start-up burst fills its buffer; once it is over, its lead
  // is known and the first change can be placed just beyond it.
  void AwaitSettled() {
    const std::int64_t give_up = MonotonicMicros() + kSettleLimitMicros;
    while (!synth.Settled(MonotonicMicros(), kSettleQuietMicros) && MonotonicMicros() < give_up) {
      SleepMicros(1000);
    }
  }
  ~Audio() {
    // The last change (usually the closing ToneOff) plays out whatever the
    // device buffers, then a little silence for the path behind it. A path
    // that stopped answering is not waited for beyond the limit.
    const std::int64_t give_up = MonotonicMicros() + kPlayOutLimitMicros;
    while (!synth.PlayedOut() && MonotonicMicros() < give_up) SleepMicros(2000);
    SleepMicros(kPlayOutTailMicros);
    pulse.reset();
    if (device != 0) {
      Sdl().CloseAudioDevice(device);
      Sdl().QuitSubSystem(SDL_INIT_AUDIO);
    }
  }
};

void (*SdlBackend::display_lost)() = nullptr;

SdlBackend::SdlBackend() = default;
SdlBackend::~SdlBackend() {
  window_.reset();
  audio_.reset();
  if (loaded_) Sdl().Quit();
}

bool SdlBackend::OpenWindow(std::string_view title, const Palette& palette) {
  if (window_) return true;
  if (SdlLibrary::Get() == nullptr) return false;
  loaded_ = true;
  // The window is drawn by the processor into the window's own buffer: no
  // OpenGL for a 640 x 480 picture in 16 colours.
  Sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  std::unique_ptr<Window> window;
  {
    // Drivers that find no display say so on standard error; here that is
    // the graphics error the program reports itself.
    QuietStandardError quiet;
    if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    window = std::make_unique<Window>();  // from here on it ends the video subsystem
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
    using IoErrorHandler = int (*)(Display*);
    using ErrorHandler = int (*)(Display*, XErrorEvent*);
    if (void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD)) {
      if (auto set = reinterpret_cast<IoErrorHandler (*)(IoErrorHandler)>(
              dlsym(x11, "XSetIOErrorHandler"))) {
        set([](Display*) -> int { EndOnLostDisplay(); });
      }
      if (auto set =
              reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(dlsym(x11, "XSetErrorHandler"))) {
        set([](Display*, XErrorEvent*) -> int { EndOnLostDisplay(); });
      }
      dlclose(x11);
    }
  }
  window->Redraw();
  Sdl().StartTextInput();
  window_ = std::move(window);
  return true;
}

void SdlBackend::Show(const Screen& screen, const Area& changed, std::int64_t micros) {
  if (!window_) return;
  // Without sound a kept screen is due at once.
  window_->later.Push(audio_ ? audio_->synth.MarkAt(micros) : 0, screen, changed);
  ShowDue(micros);
}

std::int64_t SdlBackend::NextShowMoment() const {
  if (!window_ || window_->later.empty()) return INT64_MAX;
  return audio_ ? audio_->synth.HeardAt(window_->later.oldest_mark()) : 0;
}

void SdlBackend::ShowDue(std::int64_t now) {
  while (NextShowMoment() <= now) window_->Present(window_->later.PopInto(window_->shown));
}

void SdlBackend::CloseWindow() {
  window_.reset();
}

bool SdlBackend::WindowOpen() const {
  return window_ != nullptr;
}

int SdlBackend::EventDescriptor() const {
  return window_ ? window_->event_descriptor : -1;
}

SdlBackend::Request SdlBackend::Pump(std::string& keys) {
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
        cp866::Utf8Decoder decoder;
        for (const char* c = event.text.text; *c != '\0'; ++c) {
          if (auto code_point = decoder.Feed(static_cast<std::uint8_t>(*c))) {
            if (auto dos = cp866::FromUnicode(*code_point)) keys += static_cast<char>(*dos);
          }
        }
        break;
      }
      case SDL_KEYDOWN: {
        const SDL_Keycode key = event.key.keysym.sym;
        const Uint16 modifiers = event.key.keysym.mod;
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

bool SdlBackend::OpenAudio(const std::function<bool()>& abandon) {
  if (audio_) return true;
  if (audio_failed_) return false;
  audio_failed_ = true;
  QuietStandardError quiet;
  auto audio = std::make_unique<Audio>();
  // A sound server says when each sample is heard; other sound paths are
  // reached through SDL. A server that is there but does not answer is
  // silence: SDL would wait for it without end.
  PulseStream::Outcome outcome = PulseStream::Outcome::kNoServer;
  audio->pulse = PulseStream::Open(audio->synth, kServerAnswerLimitMicros, abandon, outcome);
  if (outcome == PulseStream::Outcome::kNotAnswering) return false;
  if (!audio->pulse && !OpenSdlAudio(*audio)) return false;
  audio_failed_ = false;
  audio->AwaitSettled();
  audio_ = std::move(audio);
  return true;
}

bool SdlBackend::OpenSdlAudio(Audio& audio) {
  if (SdlLibrary::Get() == nullptr) return false;
  loaded_ = true;
  if (Sdl().InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 1;
  wanted.samples = kAudioBufferSamples;
  wanted.callback = &Audio::Callback;
  wanted.userdata = &audio;
  audio.device = Sdl().OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (audio.device == 0) {
    Sdl().QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Sdl().PauseAudioDevice(audio.device, 0);
  return true;
}

void SdlBackend::Speaker(std::int64_t micros, double hz) {
  if (audio_) audio_->synth.Schedule(micros, hz);
}

}  // namespace host
