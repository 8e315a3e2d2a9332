// The real audio engine: libsndfile decodes, SDL2 plays (through its dummy
// driver, in real time and silently, when no sound device opens), KissFFT
// analyses what is being handed to the output.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "player/sound/audio_engine.h"

class SpectrumAnalyzer;

// The sound's thread could not be started: the system's limit of threads or
// processes was reached (no room for its stack is std::bad_alloc instead).
class ThreadStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The spectrum's scale: a sine of amplitude A reads 1.4 A. Measured over the
// whole show (tools/show_picture): at 1.0 the cells that the strokes light
// read 0.21 at the median, 0.47 at the 90th and 0.71 at the 99th percentile
// once the scroller's gain of 30 is applied, so the picture stayed dim and the
// short vertical strokes nearly vanished. At 1.4 the brightest 1% reach 1.0;
// the rest stay inside [0, 1], where the console can show them.
inline constexpr float kSpectrumGain = 1.4f;

class SoundEngine final : public AudioEngine {
 public:
  SoundEngine();
  // Holds SDL's callback off for good (it reads this object), without
  // closing anything: a show ended by Escape leaves the rest to the end of
  // the process.
  ~SoundEngine() override;

  void init() override;
  AudioStream* open_stream(const char* path, const std::function<bool()>& keep_going,
                           bool whole_sound) override;
  void set_analysis(bool on) override;
  void play(AudioStream* stream) override;
  const float* spectrum() override;
  bool ended(AudioStream* stream) override;
  void close_stream(AudioStream* stream) override;
  void close() override;
  const char* open_error() override;
  const char* stream_error(AudioStream* stream) override;

  // Why the show was silent (no sound device or driver, whatever
  // SDL_AUDIODRIVER asked for; or it asked for none), or null when the sound
  // played.
  const char* silent_reason() const;

  // Where playback stands, shared with SDL's audio thread (see sound_engine.cpp).
  struct PlayState;

 private:
  bool open_device();

  bool sdl_ready_ = false;
  uint32_t device_ = 0;  // SDL's audio device, 0 when none is open
  AudioStream* playing_ = nullptr;
  bool analysis_ = false;
  std::unique_ptr<PlayState> state_;
  std::unique_ptr<SpectrumAnalyzer> analyzer_;
  std::string silent_reason_;     // why the show is silent, or empty when it is not
  std::string no_output_reason_;  // why nothing at all can play, not even silently, or empty
  std::string last_open_error_;
};
