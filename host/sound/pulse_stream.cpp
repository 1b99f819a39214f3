// The PulseAudio client library is loaded at run time (host/runtime_library.h): a
// machine without it just has no such sound path. Everything runs on the library's
// own thread; the program's thread only polls for the connection's state,
// with a deadline, so that a server that does not answer cannot hold it.
#include "host/sound/pulse_stream.h"

#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>  // program_invocation_short_name

#include "host/monotonic_clock.h"
#include "host/runtime_library.h"

namespace host {
namespace {

struct PulseLibrary {
  RuntimeLibrary library{"libpulse.so.0"};
#define PULSE_FUNCTION(name) \
  decltype(&pa_##name) name = library.Get<decltype(&pa_##name)>("pa_" #name)
  PULSE_FUNCTION(context_connect);
  PULSE_FUNCTION(context_disconnect);
  PULSE_FUNCTION(context_get_state);
  PULSE_FUNCTION(context_new);
  PULSE_FUNCTION(context_unref);
  PULSE_FUNCTION(stream_begin_write);
  PULSE_FUNCTION(stream_connect_playback);
  PULSE_FUNCTION(stream_disconnect);
  PULSE_FUNCTION(stream_get_state);
  PULSE_FUNCTION(stream_get_time);
  PULSE_FUNCTION(stream_new);
  PULSE_FUNCTION(stream_set_write_callback);
  PULSE_FUNCTION(stream_unref);
  PULSE_FUNCTION(stream_write);
  PULSE_FUNCTION(threaded_mainloop_free);
  PULSE_FUNCTION(threaded_mainloop_get_api);
  PULSE_FUNCTION(threaded_mainloop_lock);
  PULSE_FUNCTION(threaded_mainloop_new);
  PULSE_FUNCTION(threaded_mainloop_start);
  PULSE_FUNCTION(threaded_mainloop_stop);
  PULSE_FUNCTION(threaded_mainloop_unlock);
#undef PULSE_FUNCTION

  // Loaded at the first call, never let go of; nullptr where it cannot be.
  static PulseLibrary* Get() {
    static PulseLibrary* const library = [] {
      auto* made = new PulseLibrary;
      return made->library.loaded() ? made : nullptr;
    }();
    return library;
  }
};

PulseLibrary& Pulse() {
  return *PulseLibrary::Get();
}

// The server keeps about two periods of sound; a period of 2048 samples
// (about 43 ms at 48 kHz) keeps wake-ups few. PULSE_LATENCY_MSEC, when the
// user sets it, overrides this in the library itself.
constexpr std::uint32_t kPeriodSamples = 2048;
constexpr std::uint32_t kTargetSamples = 2 * kPeriodSamples;

}  // namespace

struct PulseStream::Connection {
  sound::Synth& synth;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  bool running = false;

  explicit Connection(sound::Synth& synth) : synth(synth) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  ~Connection() {
    if (running) Pulse().threaded_mainloop_lock(loop);
    if (stream != nullptr) {
      Pulse().stream_set_write_callback(stream, nullptr, nullptr);
      Pulse().stream_disconnect(stream);
      Pulse().stream_unref(stream);
    }
    if (context != nullptr) {
      Pulse().context_disconnect(context);
      Pulse().context_unref(context);
    }
    if (running) {
      Pulse().threaded_mainloop_unlock(loop);
      Pulse().threaded_mainloop_stop(loop);
    }
    if (loop != nullptr) Pulse().threaded_mainloop_free(loop);
  }

  // Starts the library's thread with every signal blocked: signals are the
  // program's thread's to handle.
  bool Start() {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    running = Pulse().threaded_mainloop_start(loop) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return running;
  }

  // Polls `state` (read under the library's lock) until `done` holds;
  // false when `deadline` passes or the opening is abandoned first.
  template <typename State, typename Done>
  bool AwaitState(State state, Done done, std::int64_t deadline,
                  const std::function<bool()>& abandon) {
    for (;;) {
      Pulse().threaded_mainloop_lock(loop);
      const bool finished = done(state());
      Pulse().threaded_mainloop_unlock(loop);
      if (finished) return true;
      if (MonotonicMicros() >= deadline || abandon()) return false;
      SleepMicros(1000);
    }
  }

  // The server asks for `bytes` more: first learn which sample it plays now,
  // then render what it asks for.
  static void OnWritable(pa_stream* stream, std::size_t bytes, void* self) {
    auto& synth = static_cast<Connection*>(self)->synth;
    pa_usec_t heard = 0;
    if (Pulse().stream_get_time(stream, &heard) == 0) {
      synth.Heard(static_cast<std::int64_t>(heard) * synth.sample_rate() / 1'000'000,
                  MonotonicMicros());
    }
    while (bytes >= sizeof(float)) {
      void* data = nullptr;
      std::size_t size = bytes;
      if (Pulse().stream_begin_write(stream, &data, &size) < 0 || data == nullptr) return;
      size = std::min(size, bytes) / sizeof(float) * sizeof(float);
      if (size == 0) return;
      synth.Render({static_cast<float*>(data), size / sizeof(float)}, MonotonicMicros());
      if (Pulse().stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
      bytes -= size;
    }
  }
};

PulseStream::PulseStream(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

PulseStream::~PulseStream() = default;

std::unique_ptr<PulseStream> PulseStream::Open(sound::Synth& synth, std::int64_t limit_micros,
                                               const std::function<bool()>& abandon,
                                               Outcome& outcome) {
  outcome = Outcome::kNoServer;
  if (PulseLibrary::Get() == nullptr) return nullptr;
  const std::int64_t deadline = MonotonicMicros() + limit_micros;
  auto connection = std::make_unique<Connection>(synth);
  Connection& c = *connection;
  c.loop = Pulse().threaded_mainloop_new();
  if (c.loop == nullptr) return nullptr;
  c.context =
      Pulse().context_new(Pulse().threaded_mainloop_get_api(c.loop), program_invocation_short_name);
  if (c.context == nullptr) return nullptr;
  // No server is started for this: where none runs, another path serves.
  if (Pulse().context_connect(c.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return nullptr;
  }
  if (!c.Start()) return nullptr;

  pa_context_state_t context_state = PA_CONTEXT_UNCONNECTED;
  const bool answered =
      c.AwaitState([&] { return context_state = Pulse().context_get_state(c.context); },
                   [](pa_context_state_t state) {
                     return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                   },
                   deadline, abandon);
  if (!answered) {
    outcome = Outcome::kNotAnswering;
    return nullptr;
  }
  if (context_state != PA_CONTEXT_READY) return nullptr;

  const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(synth.sample_rate()),
                              1};
  pa_buffer_attr buffer{};
  buffer.maxlength = static_cast<std::uint32_t>(-1);
  buffer.tlength = kTargetSamples * sizeof(float);
  buffer.prebuf = static_cast<std::uint32_t>(-1);
  buffer.minreq = kPeriodSamples * sizeof(float);
  buffer.fragsize = static_cast<std::uint32_t>(-1);
  Pulse().threaded_mainloop_lock(c.loop);
  c.stream = Pulse().stream_new(c.context, "speaker", &format, nullptr);
  bool connected = false;
  if (c.stream != nullptr) {
    Pulse().stream_set_write_callback(c.stream, &Connection::OnWritable, &c);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    connected =
        Pulse().stream_connect_playback(c.stream, nullptr, &buffer, flags, nullptr, nullptr) == 0;
  }
  Pulse().threaded_mainloop_unlock(c.loop);
  if (!connected) return nullptr;

  pa_stream_state_t stream_state = PA_STREAM_UNCONNECTED;
  const bool ready = c.AwaitState(
      [&] { return stream_state = Pulse().stream_get_state(c.stream); },
      [](pa_stream_state_t state) { return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state); },
      deadline, abandon);
  if (!ready) {
    outcome = Outcome::kNotAnswering;
    return nullptr;
  }
  if (stream_state != PA_STREAM_READY) return nullptr;
  outcome = Outcome::kPlaying;
  return std::unique_ptr<PulseStream>(new PulseStream(std::move(connection)));
}

}  // namespace host
