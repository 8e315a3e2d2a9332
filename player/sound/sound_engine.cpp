/*
 * Ties SDL's audio start, the output, capture and the spectrum analysis around one stream at a
 * time, the one playing_ names. init starts a driver through start_sound_driver, with output_.open
 * as the device to open; open_capture instead starts SDL's audio for recording only, so it has to
 * come before init. open_stream hands a path to the decoder, and play, pause, seek and
 * close_stream act on what it returns. spectrum and recent_samples read the playing stream's ring
 * at the output's position while the decoder or the capture goes on writing it.
 */
#include "player/sound/sound_engine.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

#include "player/sound/decoder_thread.h"
#include "common/stderr_to_null.h"
#include "player/sound/sound_driver.h"
#include "player/sound/spectrum_analyzer.h"

SoundEngine::SoundEngine() = default;
SoundEngine::~SoundEngine() = default;

void SoundEngine::init() {
  // Once SDL's audio runs this does nothing; after open_capture that means no output is ever
  // opened.
  if (sdl_ready_) return;
  SoundDriverStart start = start_sound_driver([this] { return output_.open(); });
  sdl_ready_ = start.started;
  silent_reason_ = std::move(start.silent_reason);
  no_output_reason_ = std::move(start.no_output_reason);
}

AudioStream* SoundEngine::open_stream(const char* path, const std::function<bool()>& keep_going,
                                      SoundLength length) {
  if (!no_output_reason_.empty()) {  // nothing could play it: the show would be a lie
    last_open_error_ = no_output_reason_;
    return nullptr;
  }
  return start_decoding(path, length, keep_going, last_open_error_);
}

void SoundEngine::set_analysis(bool on) {
  analysis_ = on;
  if (on && !analyzer_) analyzer_ = std::make_unique<SpectrumAnalyzer>(kSpectrumGain);
}

void SoundEngine::play(AudioStream* stream) {
  // A captured stream plays nothing: capture_ starts filling its ring, and playing_ lets
  // recent_samples show it as it comes.
  if (stream != nullptr && stream->captured) {
    capture_.start();
    playing_ = stream;
    return;
  }
  if (!output_.is_open() || stream == nullptr) return;
  output_.play(&stream->ring);
  playing_ = stream;
}

// The window of the 1024 samples up to the position handed to the output.
const float* SoundEngine::spectrum() {
  // Made here as well as in set_analysis, because with analysis off recent_samples fails and the
  // analyzer's silence is still needed.
  if (!analyzer_) analyzer_ = std::make_unique<SpectrumAnalyzer>(kSpectrumGain);
  constexpr int kWindow = SpectrumAnalyzer::kWindow;
  float window[kWindow];
  if (!recent_samples(window, kWindow)) return analyzer_->silence();
  return analyzer_->analyse(window, kWindow, kWindow);
}

bool SoundEngine::recent_samples(float* out, int count) {
  const auto silence = [&] {
    std::fill(out, out + count, 0.0f);
    return false;
  };
  if (!analysis_ || playing_ == nullptr || count <= 0 || count > kMostRecentSamples)
    return silence();
  const SampleRing& ring = playing_->ring;
  const bool finished = ring.finished.load(std::memory_order_acquire);
  const uint64_t written = ring.written.load(std::memory_order_acquire);
  // What is captured shows as it comes; what plays, where the output stands.
  const uint64_t at = playing_->captured ? written : output_.position(ring);
  const uint64_t window = static_cast<uint64_t>(count);
  // Once the sound has finished and the position is a whole window past the last sample, only
  // zeros remain: with count 1024 and written 5000, at 6024 gives silence, while at 6000 the
  // window [4976, 6000) still holds 24 real samples.
  if (finished && at >= written + window) return silence();
  // The window [at - count, at), zeros before the start and after the end.
  for (uint64_t n = 0; n < window; ++n) {
    const uint64_t i = at + n;  // sample i - count
    // With at 100 and count 1024, n below 924 gives i below 1024 and so zeros before the start; n
    // 924 gives sample 0.
    out[n] = i >= window && i - window < written ? ring.at(i - window) : 0.0f;
  }
  // Had the frame loop stood still for seconds in the middle of that copy,
  // the decoder could have written over it: then there is nothing.
  const uint64_t now_written = ring.written.load(std::memory_order_acquire);
  // The oldest sample copied is at - count, and the ring keeps only the last kCapacity written;
  // when now_written - kCapacity has passed at - count, part of the window was overwritten during
  // the copy.
  if (at + SampleRing::kCapacity < now_written + window) return silence();
  return true;
}

bool SoundEngine::ended(AudioStream* stream) {
  if (stream->captured) return capture_.lost();
  if (!output_.is_open()) return true;  // nothing can play it
  const SampleRing& ring = stream->ring;
  // A played stream has ended once decoding has finished and the callback has handed over every
  // sample written.
  return ring.finished.load(std::memory_order_acquire) &&
         ring.handed.load(std::memory_order_acquire) >=
             ring.written.load(std::memory_order_acquire);
}

void SoundEngine::close_stream(AudioStream* stream) {
  // Paused first, then detached under the device lock, so the callback no longer reaches the ring
  // by the time the stream goes to finish_decoding or is deleted.
  output_.pause();
  if (playing_ == stream) {
    output_.detach();
    playing_ = nullptr;
  }
  if (stream != nullptr && stream->captured) {
    capture_.close();
    delete stream;
  } else if (stream != nullptr) {
    finish_decoding(stream);
  }
}

AudioStream* SoundEngine::open_capture(const char* source) {
  if (sdl_ready_) {
    last_open_error_ = "the sound output is already started";
    return nullptr;
  }
  // The server's client library reads which source to record from when
  // SDL's audio starts; no output is opened, nothing plays.
  capture_source_env(source);
  {
    QuietStderr quiet;
    set_sound_driver_hints();
    // Monitors (what a sink plays) are listed among the capture devices too.
    SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      last_open_error_ = SDL_GetError();
      return nullptr;
    }
  }
  // Set only once SDL's audio runs, so that close quits it, also when the capture below fails to
  // open and the stream is freed.
  sdl_ready_ = true;
  auto stream = std::make_unique<AudioStream>();
  stream->path = source;
  stream->length = SoundLength::kWhole;
  stream->captured = true;
  if (!capture_.open(source, &stream->ring, last_open_error_)) return nullptr;
  return stream.release();
}

void SoundEngine::pause(AudioStream* stream, bool paused) {
  if (stream == nullptr || stream != playing_) return;
  if (paused) {
    output_.pause();
  } else {
    output_.resume();
  }
}

bool SoundEngine::seek(AudioStream* stream, double seconds) {
  if (stream == nullptr || stream->captured || !stream->seekable) return false;
  // The step is relative to where the output stands and clamped to the sound's length: at 10 s, a
  // step of -15 s gives 0; at 44100 Hz, 30.5 s is stored as sample 1345050.
  const double to = std::clamp(played_seconds(stream) + seconds, 0.0, stream->seconds);
  stream->seek_to.store(static_cast<int64_t>(to * kSampleRate), std::memory_order_release);
  return true;
}

double SoundEngine::played_seconds(AudioStream* stream) {
  if (stream == nullptr || stream->captured || !output_.is_open()) return 0.0;
  const SampleRing& ring = stream->ring;
  return static_cast<double>(ring.sound_time(output_.position(ring))) / kSampleRate;
}

double SoundEngine::length_seconds(AudioStream* stream) {
  if (stream == nullptr || stream->captured) return -1.0;
  if (stream->length == SoundLength::kFirst60Seconds) return kSampleCount / double{kSampleRate};
  return stream->seconds;
}

const char* SoundEngine::stream_error(AudioStream* stream) {
  if (stream != nullptr && stream->captured)
    return capture_.lost() ? "the source went away" : nullptr;
  // The decoder's error is read only once the ring is marked finished.
  if (stream == nullptr || !stream->ring.finished.load(std::memory_order_acquire)) return nullptr;
  return stream->decode_error.empty() ? nullptr : stream->decode_error.c_str();
}

void SoundEngine::close() {
  QuietStderr quiet;
  capture_.close();
  output_.close();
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
