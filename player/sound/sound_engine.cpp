#include "player/sound/sound_engine.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "player/sound/sound_decoder.h"
#include "player/sound/spectrum_analyzer.h"

struct AudioStream {
  DecodedSound sound;
};

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDeviceBuffer = 2048;  // samples per callback: 46 ms, no underrun on a busy machine

// Where playback stands, shared with SDL's audio thread without a lock: the
// callback stores the first sample of the buffer it hands over and the time
// it did, packed into one atomic word (time in microseconds since the stream
// started, modulo 2^32; position in the low 32 bits).
struct PlayState {
  std::atomic<uint64_t> mark{0};
  Clock::time_point origin;
  const float* samples = nullptr;  // never change after loading
  long count = 0;
  long next = 0;  // the audio thread's own: first sample of the next buffer
};

struct Engine {
  bool sdl_ready = false;
  SDL_AudioDeviceID device = 0;
  AudioStream* playing = nullptr;
  bool analysis = false;
  PlayState state;
  std::unique_ptr<SpectrumAnalyzer> analyzer;
};

Engine engine;

uint32_t micros_since(Clock::time_point origin) {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - origin).count());
}

// Runs on SDL's audio thread: copies the next samples and marks the position.
// Nothing here allocates or locks.
void fill(void* user, Uint8* stream, int len) {
  auto* s = static_cast<PlayState*>(user);
  auto* out = reinterpret_cast<float*>(stream);
  const int n = len / static_cast<int>(sizeof(float));
  const long start = s->next;
  for (int i = 0; i < n; ++i) {
    const long at = start + i;
    out[i] = (s->samples != nullptr && at < s->count) ? s->samples[at] : 0.0f;
  }
  s->next = start + n;
  s->mark.store(
      (static_cast<uint64_t>(micros_since(s->origin)) << 32) | static_cast<uint32_t>(start),
      std::memory_order_release);
}

// The position analysed: where the last callback started, plus the time
// since, at most one buffer on, so it moves smoothly between callbacks. On a
// real device the sample heard trails it by the output latency (about 35 ms
// on PulseAudio); the window that ends here and the 1/50 s column steps take
// that back, so picture and sound meet (bench/sync_offset measures it; taking
// the latency off here put the picture 50 ms behind the sound).
long audible_position(const PlayState& s) {
  const uint64_t mark = s.mark.load(std::memory_order_acquire);
  const long start = static_cast<long>(mark & 0xFFFFFFFFu);
  const uint32_t since_us = micros_since(s.origin) - static_cast<uint32_t>(mark >> 32);
  long ahead = static_cast<long>(static_cast<double>(since_us) * kPlayRate / 1e6);
  if (ahead > kDeviceBuffer) ahead = kDeviceBuffer;
  return start + ahead;
}

bool open_device() {
  SDL_AudioSpec want{};
  want.freq = kPlayRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = kDeviceBuffer;
  want.callback = fill;
  want.userdata = &engine.state;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device wants.
  engine.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  return engine.device != 0;
}

// Sound libraries (ALSA, JACK) print their troubles on stderr; only the
// player's own lines belong there. Held off while the library is called.
class QuietStderr {
 public:
  QuietStderr() : saved_(::dup(STDERR_FILENO)) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

// Why the show is silent, or empty when it is not.
std::string silent_reason;

void init() {
  if (engine.sdl_ready) return;
  QuietStderr quiet;
  const char* asked = SDL_getenv("SDL_AUDIODRIVER");
  const bool chose_dummy = asked != nullptr && SDL_strcasecmp(asked, "dummy") == 0;
  // Without a sound card, ALSA can only reach a sound server, which SDL tries
  // first anyway; its own probe would only cost a tenth of a second of
  // start-up (SDL waits for its first device scan). An explicit
  // SDL_AUDIODRIVER still decides.
  struct stat cards {};
  const bool no_card = ::stat("/dev/snd", &cards) != 0;
  if (no_card) SDL_SetHint(SDL_HINT_AUDIODRIVER, "pulseaudio,pipewire");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    engine.sdl_ready = true;
    if (open_device()) {
      if (chose_dummy) silent_reason = "SDL_AUDIODRIVER=dummy asks for no sound";
      return;
    }
    silent_reason = std::string("no sound device opened (") + SDL_GetError() + ")";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    engine.sdl_ready = false;
  } else if (no_card && (asked == nullptr || *asked == '\0')) {
    silent_reason = "no sound card and no sound server";
  } else {
    silent_reason = std::string("no sound driver started (") + SDL_GetError() + ")";
  }
  if (asked != nullptr && *asked != '\0')
    silent_reason += std::string(" with SDL_AUDIODRIVER=") + asked;
  // SDL's dummy driver consumes the samples in real time, so the show runs
  // the same, silently, whatever the environment asked for.
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    engine.sdl_ready = true;
    open_device();
  }
}

std::string last_open_error;

AudioStream* open_stream(const char* path, bool (*keep_going)()) {
  auto stream = std::make_unique<AudioStream>();
  if (!decode_sound_file(path, stream->sound, last_open_error, keep_going)) return nullptr;
  return stream.release();
}

void set_analysis(bool on) {
  engine.analysis = on;
  if (on && !engine.analyzer) engine.analyzer = std::make_unique<SpectrumAnalyzer>(kSpectrumGain);
}

void play(AudioStream* stream) {
  if (engine.device == 0 || stream == nullptr) return;
  SDL_LockAudioDevice(
      engine.device);  // the callback is not running yet; this only orders the writes
  engine.state.samples = stream->sound.samples.data();
  engine.state.count = static_cast<long>(stream->sound.samples.size());
  engine.state.origin = Clock::now();
  engine.state.next = 0;
  engine.state.mark.store(0, std::memory_order_release);
  SDL_UnlockAudioDevice(engine.device);
  engine.playing = stream;
  SDL_PauseAudioDevice(engine.device, 0);
}

const float* spectrum() {
  if (!engine.analyzer) engine.analyzer = std::make_unique<SpectrumAnalyzer>(kSpectrumGain);
  if (!engine.analysis || engine.playing == nullptr) return engine.analyzer->silence();
  const long at = audible_position(engine.state);
  if (at >= engine.state.count + SpectrumAnalyzer::kWindow) return engine.analyzer->silence();
  return engine.analyzer->analyse(engine.state.samples, engine.state.count, at);
}

void close_stream(AudioStream* stream) {
  if (engine.device != 0) SDL_PauseAudioDevice(engine.device, 1);
  if (engine.playing == stream) {
    if (engine.device != 0) SDL_LockAudioDevice(engine.device);
    engine.state.samples = nullptr;
    engine.state.count = 0;
    if (engine.device != 0) SDL_UnlockAudioDevice(engine.device);
    engine.playing = nullptr;
  }
  delete stream;
}

void close() {
  QuietStderr quiet;
  if (engine.device != 0) SDL_CloseAudioDevice(engine.device);
  engine.device = 0;
  if (engine.sdl_ready) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  engine.sdl_ready = false;
  engine.analyzer.reset();
}

const char* open_error() {
  return last_open_error.c_str();
}

const AudioEngine kEngine{init,     open_stream,  set_analysis, play,
                          spectrum, close_stream, close,        open_error};

}  // namespace

const AudioEngine* sound_engine() {
  return &kEngine;
}

const char* sound_silent_reason() {
  return silent_reason.empty() ? nullptr : silent_reason.c_str();
}
