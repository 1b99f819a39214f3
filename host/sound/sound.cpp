// The speaker's sound through a PulseAudio stream, or SDL2's device.
#include "host/sound/sound.h"

#include "host/monotonic_clock.h"
#include "host/runtime_library.h"
#include "host/sdl_library.h"
#include "host/sound/pulse_stream.h"
#include "host/sound/synth.h"

namespace host {
namespace {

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

}  // namespace

struct Sound::Device {
  sound::Synth synth{kSampleRate, kAudioBufferSamples};
  // One of the two sound paths: a PulseAudio stream, or an SDL device.
  std::unique_ptr<PulseStream> pulse;
  SDL_AudioDeviceID sdl_device = 0;

  static void Callback(void* self, Uint8* stream, int length) {
    auto* device = static_cast<Device*>(self);
    device->synth.Render({reinterpret_cast<float*>(stream), length / sizeof(float)},
                         MonotonicMicros());
  }

  bool OpenSdl() {
    if (LoadSdl() == nullptr || Sdl().InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = kSampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = kAudioBufferSamples;
    wanted.callback = &Callback;
    wanted.userdata = this;
    sdl_device = Sdl().OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (sdl_device == 0) {
      Sdl().QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    Sdl().PauseAudioDevice(sdl_device, 0);
    return true;
  }

  // The device's start-up burst fills its buffer; once it is over, its lead
  // is known and the first change can be placed just beyond it.
  void AwaitSettled() {
    const std::int64_t give_up = MonotonicMicros() + kSettleLimitMicros;
    while (!synth.Settled(MonotonicMicros(), kSettleQuietMicros) && MonotonicMicros() < give_up) {
      SleepMicros(1000);
    }
  }

  ~Device() {
    // The last change (usually the closing ToneOff) plays out whatever the
    // device buffers, then a little silence for the path behind it. A path
    // that stopped answering is not waited for beyond the limit.
    const std::int64_t give_up = MonotonicMicros() + kPlayOutLimitMicros;
    while (!synth.PlayedOut() && MonotonicMicros() < give_up) SleepMicros(2000);
    SleepMicros(kPlayOutTailMicros);
    pulse.reset();
    if (sdl_device != 0) {
      Sdl().CloseAudioDevice(sdl_device);
      Sdl().QuitSubSystem(SDL_INIT_AUDIO);
    }
  }
};

Sound::Sound() = default;
Sound::~Sound() = default;

bool Sound::Open(const std::function<bool()>& abandon) {
  if (device_) return true;
  if (failed_) return false;
  failed_ = true;
  QuietStandardError quiet;
  auto device = std::make_unique<Device>();
  // A sound server says when each sample is heard; other sound paths are
  // reached through SDL. A server that is there but does not answer is
  // silence: SDL would wait for it without end.
  PulseStream::Outcome outcome = PulseStream::Outcome::kNoServer;
  device->pulse = PulseStream::Open(device->synth, kServerAnswerLimitMicros, abandon, outcome);
  if (outcome == PulseStream::Outcome::kNotAnswering) return false;
  if (!device->pulse && !device->OpenSdl()) return false;
  failed_ = false;
  device->AwaitSettled();
  device_ = std::move(device);
  return true;
}

void Sound::Schedule(std::int64_t micros, double hz) {
  if (device_) device_->synth.Schedule(micros, hz);
}

std::int64_t Sound::MarkAt(std::int64_t micros) const {
  return device_ ? device_->synth.MarkAt(micros) : 0;
}

std::int64_t Sound::HeardAt(std::int64_t mark) const {
  return device_ ? device_->synth.HeardAt(mark) : 0;
}

}  // namespace host
