#include "player/sound/sound_engine.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <cstring>
#include <string>
#include <thread>

#include "player/sound/sound_decoder.h"
#include "player/sound/spectrum_analyzer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDeviceBuffer = 2048;  // samples per callback: 46 ms, no underrun on a busy machine

// Samples decoded ahead of playback, shared by three threads without a lock:
// the decoder thread writes them, SDL's audio thread hands them to the
// device, and the frame loop reads the last 1024 handed over for the
// spectrum. Positions count samples from the start of the sound.
struct SampleRing {
  static constexpr uint64_t kCapacity = uint64_t{1} << 17;  // 3 s, 512 KiB
  // What stays behind the samples handed over, for the analysis: its window
  // and the buffers the device may take while the frame loop reads it.
  static constexpr uint64_t kKept = uint64_t{1} << 14;

  std::unique_ptr<std::atomic<float>[]> slots{new std::atomic<float>[kCapacity]};
  std::atomic<uint64_t> written{0};    // decoded so far (the decoder's)
  std::atomic<uint64_t> handed{0};     // handed to the device so far (the callback's)
  std::atomic<bool> finished{false};   // the sound has no more samples than written

  float at(uint64_t i) const { return slots[i % kCapacity].load(std::memory_order_relaxed); }
};

}  // namespace

struct AudioStream {
  SoundReader reader;
  SampleRing ring;
  std::string path;      // what to open; "-" with whole_sound is standard input
  bool whole_sound = false;
  uint64_t longest = 0;  // samples that play at most
  std::atomic<bool> stop{false};
  std::atomic<bool> decoder_done{false};
  pthread_t decoder{};

  // The decoder's thread opens the sound first (a slow pipe can keep it
  // waiting), and says here how that went.
  enum class Opening { kWaiting, kOpened, kFailed };
  std::mutex opening_mutex;
  std::condition_variable opened;
  Opening opening = Opening::kWaiting;  // under opening_mutex
  std::string open_error;               // under opening_mutex
  bool out_of_memory = false;           // under opening_mutex
  // Why decoding stopped before the end; written before ring.finished.
  std::string decode_error;
};

namespace {

// Opens the stream's sound on the decoder's thread; says how it went.
bool open_sound(AudioStream* s) {
  std::string error;
  const auto go_on = [s] { return !s->stop.load(std::memory_order_relaxed); };
  bool ok = false, out_of_memory = false;
  try {
    ok = s->whole_sound && s->path == "-"
             ? s->reader.open_stream(STDIN_FILENO, error, go_on)
             : s->reader.open_file(s->path.c_str(), s->whole_sound, error, go_on);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;  // said on the frame loop's thread, which waits for this
  }
  {
    const std::lock_guard<std::mutex> lock(s->opening_mutex);
    s->opening = ok ? AudioStream::Opening::kOpened : AudioStream::Opening::kFailed;
    s->open_error = error;
    s->out_of_memory = out_of_memory;
  }
  s->opened.notify_all();
  return ok;
}

// The decoder thread: opens the sound, keeps the ring filled ahead of what
// was handed over, and says when the sound is over. It touches nothing but
// its stream.
void* decode_ahead(void* stream) {
  auto* s = static_cast<AudioStream*>(stream);
  if (!open_sound(s)) {
    s->decoder_done.store(true, std::memory_order_release);
    return nullptr;
  }
  SampleRing& ring = s->ring;
  constexpr uint64_t kPiece = 4096;
  float piece[kPiece];
  while (!s->stop.load(std::memory_order_relaxed)) {
    const uint64_t written = ring.written.load(std::memory_order_relaxed);
    if (written >= s->longest) break;
    const uint64_t room = ring.handed.load(std::memory_order_acquire) + SampleRing::kCapacity -
                          SampleRing::kKept - written;
    const uint64_t want = std::min({room, kPiece, s->longest - written});
    if (want < kPiece / 4 && want < s->longest - written) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // full: playback catches up
      continue;
    }
    const size_t got = s->reader.read(piece, want);
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i)
      ring.slots[(written + i) % SampleRing::kCapacity].store(piece[i], std::memory_order_relaxed);
    ring.written.store(written + got, std::memory_order_release);
  }
  s->decode_error = s->reader.error();
  ring.finished.store(true, std::memory_order_release);
  s->decoder_done.store(true, std::memory_order_release);
  return nullptr;
}

constexpr size_t kStack = 1 << 20;

// Where a thread did not start, whether that was for want of memory: then
// there is not even room for a thread's stack, and that is std::bad_alloc.
void throw_if_no_room_for_a_stack() {
  void* room = ::mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) throw std::bad_alloc();
  ::munmap(room, kStack);
}

// Why a thread could not be started: out of memory, or else the system's
// limit of threads or processes was reached.
[[noreturn]] void thread_failed(int err) {
  throw_if_no_room_for_a_stack();
  throw ThreadStartError(std::strerror(err));
}

// The decoder's thread, with a stack of its own size (the codecs need little)
// and no signals: they stay the frame loop's.
void start_decoder(AudioStream* stream) {
  pthread_attr_t attr;
  ::pthread_attr_init(&attr);
  ::pthread_attr_setstacksize(&attr, kStack);
  sigset_t all, saved;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &saved);
  const int err = ::pthread_create(&stream->decoder, &attr, decode_ahead, stream);
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  ::pthread_attr_destroy(&attr);
  if (err != 0) thread_failed(err);
}

// Stops the decoder and frees the stream. A decoder blocked reading a pipe
// that never ends or speaks is left to the end of the process, with its
// stream, rather than waited for.
void finish_decoder(AudioStream* stream) {
  stream->stop.store(true, std::memory_order_relaxed);
  for (int waited = 0; waited < 40 && !stream->decoder_done.load(std::memory_order_acquire); ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!stream->decoder_done.load(std::memory_order_acquire)) {
    ::pthread_detach(stream->decoder);
    return;
  }
  ::pthread_join(stream->decoder, nullptr);
  delete stream;
}

}  // namespace

// Where playback stands, shared with SDL's audio thread without a lock: the
// callback stores the first sample of the buffer it hands over and the time
// it did, packed into one atomic word (time in microseconds since the stream
// started, modulo 2^32; position modulo 2^32 in the low 32 bits, made whole
// again from the ring's count of samples handed over).
struct SoundEngine::PlayState {
  std::atomic<uint64_t> mark{0};
  Clock::time_point origin;
  AudioStream* stream = nullptr;  // set and cleared while the callback is held off
  uint64_t next = 0;              // the audio thread's own: first sample of the next buffer
};

namespace {

using PlayState = SoundEngine::PlayState;

uint32_t micros_since(Clock::time_point origin) {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - origin).count());
}

// Runs on SDL's audio thread: copies the next samples and marks the position.
// Nothing here allocates or locks. A stream that has fallen behind (a live
// source) is waited for with silence until a whole buffer is there, rather
// than played in pieces; at the end of the sound what is left plays.
void fill(void* user, Uint8* stream, int len) {
  auto* s = static_cast<PlayState*>(user);
  auto* out = reinterpret_cast<float*>(stream);
  const auto n = static_cast<uint64_t>(len) / sizeof(float);
  const uint64_t start = s->next;
  uint64_t real = 0;
  if (s->stream != nullptr) {
    SampleRing& ring = s->stream->ring;
    const bool finished = ring.finished.load(std::memory_order_acquire);
    const uint64_t available = ring.written.load(std::memory_order_acquire) - start;
    if (available >= n || finished) real = std::min(available, n);
    for (uint64_t i = 0; i < real; ++i) out[i] = ring.at(start + i);
    s->next = start + real;
    ring.handed.store(s->next, std::memory_order_release);
  }
  for (uint64_t i = real; i < n; ++i) out[i] = 0.0f;
  s->mark.store(
      (static_cast<uint64_t>(micros_since(s->origin)) << 32) | static_cast<uint32_t>(start),
      std::memory_order_release);
}

// The position analysed: where the last callback started, plus the time
// since, at most one buffer on (and never past what was handed over), so it
// moves smoothly between callbacks. On a real device the sample heard trails
// it by the output latency (about 35 ms on PulseAudio); the window that ends
// here and the 1/50 s column steps take that back, so picture and sound meet
// (bench/sync_offset measures it; taking the latency off here put the
// picture 50 ms behind the sound).
uint64_t audible_position(const PlayState& s, const SampleRing& ring) {
  const uint64_t mark = s.mark.load(std::memory_order_acquire);
  const uint64_t handed = ring.handed.load(std::memory_order_acquire);
  const uint64_t start =
      handed - static_cast<uint32_t>(static_cast<uint32_t>(handed) - static_cast<uint32_t>(mark));
  const uint32_t since_us = micros_since(s.origin) - static_cast<uint32_t>(mark >> 32);
  auto ahead = static_cast<uint64_t>(static_cast<double>(since_us) * kPlayRate / 1e6);
  if (ahead > kDeviceBuffer) ahead = kDeviceBuffer;
  return std::min(start + ahead, handed);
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

}  // namespace

SoundEngine::SoundEngine() : state_(std::make_unique<PlayState>()) {}

SoundEngine::~SoundEngine() {
  if (device_ == 0) return;
  SDL_PauseAudioDevice(device_, 1);
  SDL_LockAudioDevice(device_);  // a callback that had begun has ended
  SDL_UnlockAudioDevice(device_);
}

bool SoundEngine::open_device() {
  SDL_AudioSpec want{};
  want.freq = kPlayRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = kDeviceBuffer;
  want.callback = fill;
  want.userdata = state_.get();
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device wants.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  return device_ != 0;
}

void SoundEngine::init() {
  if (sdl_ready_) return;
  QuietStderr quiet;
  const char* asked = SDL_getenv("SDL_AUDIODRIVER");
  const bool chose_dummy = asked != nullptr && SDL_strcasecmp(asked, "dummy") == 0;
  // SDL's disk driver writes the sound into a file in the current directory:
  // a player writes no files, so it plays silently instead, and says why.
  if (asked != nullptr && SDL_strcasestr(asked, "disk") != nullptr) {
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && open_device()) {
      sdl_ready_ = true;
      silent_reason_ = std::string("SDL_AUDIODRIVER=") + asked +
                       " would write the sound into a file; it was not used";
      return;
    }
  }
  // Without a sound card, ALSA can only reach a sound server, which SDL tries
  // first anyway; its own probe would only cost a tenth of a second of
  // start-up (SDL waits for its first device scan). An explicit
  // SDL_AUDIODRIVER still decides.
  struct stat cards {};
  const bool no_card = ::stat("/dev/snd", &cards) != 0;
  if (no_card) SDL_SetHint(SDL_HINT_AUDIODRIVER, "pulseaudio,pipewire");
  // Sound servers list the stream under the program's name (SDL_APP_NAME in
  // the environment still decides).
  SDL_SetHint(SDL_HINT_APP_NAME, "plumatide-player");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    sdl_ready_ = true;
    if (open_device()) {
      if (chose_dummy) silent_reason_ = "SDL_AUDIODRIVER=dummy asks for no sound";
      return;
    }
    silent_reason_ = std::string("no sound device opened (") + SDL_GetError() + ")";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_ready_ = false;
  } else if (no_card && (asked == nullptr || *asked == '\0')) {
    silent_reason_ = "no sound card and no sound server";
  } else {
    silent_reason_ = std::string("no sound driver started (") + SDL_GetError() + ")";
  }
  if (asked != nullptr && *asked != '\0')
    silent_reason_ += std::string(" with SDL_AUDIODRIVER=") + asked;
  // SDL's dummy driver consumes the samples in real time, so the show runs
  // the same, silently, whatever the environment asked for.
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    sdl_ready_ = true;
    if (open_device()) return;
  }
  // Even the silent output did not start: where that is for want of memory
  // (its thread has no room), it is said as such.
  throw_if_no_room_for_a_stack();
  no_output_reason_ = std::string("no sound output could be started, not even a silent one (") +
                      SDL_GetError() + ")";
}

// Opens the sound and decodes it ahead, on a thread of its own. Opening can
// wait (a named pipe with no writer, a stream whose header comes slowly): it
// happens on that thread, while this one asks keep_going every few
// milliseconds, so the keys are looked at all the while.
AudioStream* SoundEngine::open_stream(const char* path, const std::function<bool()>& keep_going,
                                      bool whole_sound) {
  if (!no_output_reason_.empty()) {  // nothing could play it: the show would be a lie
    last_open_error_ = no_output_reason_;
    return nullptr;
  }
  auto stream = std::make_unique<AudioStream>();
  stream->path = path;
  stream->whole_sound = whole_sound;
  stream->longest = whole_sound ? UINT64_MAX : static_cast<uint64_t>(kShowSamples);
  start_decoder(stream.get());
  std::unique_lock<std::mutex> lock(stream->opening_mutex);
  while (stream->opening == AudioStream::Opening::kWaiting) {
    lock.unlock();
    const bool go_on = !keep_going || keep_going();
    lock.lock();
    if (!go_on && stream->opening == AudioStream::Opening::kWaiting) {
      lock.unlock();
      last_open_error_ = "interrupted";
      finish_decoder(stream.release());
      return nullptr;
    }
    stream->opened.wait_for(lock, std::chrono::milliseconds(5));
  }
  const bool ok = stream->opening == AudioStream::Opening::kOpened;
  const bool out_of_memory = stream->out_of_memory;
  last_open_error_ = stream->open_error;
  lock.unlock();
  if (!ok) {
    finish_decoder(stream.release());
    if (out_of_memory) throw std::bad_alloc();
    return nullptr;
  }
  return stream.release();
}

void SoundEngine::set_analysis(bool on) {
  analysis_ = on;
  if (on && !analyzer_) analyzer_ = std::make_unique<SpectrumAnalyzer>(kSpectrumGain);
}

void SoundEngine::play(AudioStream* stream) {
  if (device_ == 0 || stream == nullptr) return;
  SDL_LockAudioDevice(device_);  // the callback is not running yet; this only orders the writes
  state_->stream = stream;
  state_->origin = Clock::now();
  state_->next = 0;
  state_->mark.store(0, std::memory_order_release);
  SDL_UnlockAudioDevice(device_);
  playing_ = stream;
  SDL_PauseAudioDevice(device_, 0);
}

const float* SoundEngine::spectrum() {
  if (!analyzer_) analyzer_ = std::make_unique<SpectrumAnalyzer>(kSpectrumGain);
  if (!analysis_ || playing_ == nullptr) return analyzer_->silence();
  const SampleRing& ring = playing_->ring;
  const bool finished = ring.finished.load(std::memory_order_acquire);
  const uint64_t written = ring.written.load(std::memory_order_acquire);
  const uint64_t at = audible_position(*state_, ring);
  constexpr uint64_t kWindow = SpectrumAnalyzer::kWindow;
  if (finished && at >= written + kWindow) return analyzer_->silence();
  // The window [at - 1024, at), zeros before the start and after the end.
  float window[kWindow];
  for (uint64_t n = 0; n < kWindow; ++n) {
    const uint64_t i = at + n;  // sample i - kWindow
    window[n] = i >= kWindow && i - kWindow < written ? ring.at(i - kWindow) : 0.0f;
  }
  // Had the frame loop stood still for seconds in the middle of that copy,
  // the decoder could have written over it: then there is no spectrum.
  const uint64_t now_written = ring.written.load(std::memory_order_acquire);
  if (at + SampleRing::kCapacity < now_written + kWindow) return analyzer_->silence();
  return analyzer_->analyse(window, kWindow, kWindow);
}

bool SoundEngine::ended(AudioStream* stream) {
  if (device_ == 0) return true;  // nothing can play it
  const SampleRing& ring = stream->ring;
  return ring.finished.load(std::memory_order_acquire) &&
         ring.handed.load(std::memory_order_acquire) >= ring.written.load(std::memory_order_acquire);
}

void SoundEngine::close_stream(AudioStream* stream) {
  if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
  if (playing_ == stream) {
    if (device_ != 0) SDL_LockAudioDevice(device_);
    state_->stream = nullptr;
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
    playing_ = nullptr;
  }
  if (stream != nullptr) finish_decoder(stream);
}

const char* SoundEngine::stream_error(AudioStream* stream) {
  if (stream == nullptr || !stream->ring.finished.load(std::memory_order_acquire)) return nullptr;
  return stream->decode_error.empty() ? nullptr : stream->decode_error.c_str();
}

void SoundEngine::close() {
  QuietStderr quiet;
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  if (sdl_ready_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  sdl_ready_ = false;
  analyzer_.reset();
}

const char* SoundEngine::open_error() {
  return last_open_error_.c_str();
}

const char* SoundEngine::silent_reason() const {
  return silent_reason_.empty() ? nullptr : silent_reason_.c_str();
}
