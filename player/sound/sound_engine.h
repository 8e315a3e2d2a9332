// The real audio engine: libsndfile decodes on a thread of the sound's own,
// SDL2 plays (through its dummy driver, in real time and silently, when no
// sound device opens), KissFFT analyses what is being handed to the output.
#pragma once

#include <memory>
#include <string>

#include "player/sound/audio_engine.h"
#include "player/sound/sdl_capture.h"
#include "player/sound/sdl_output.h"

class SpectrumAnalyzer;

class SoundEngine final : public AudioEngine {
 public:
  SoundEngine();
  ~SoundEngine() override;

  void init() override;
  AudioStream* open_stream(const char* path, const std::function<bool()>& keep_going,
                           SoundLength length) override;
  void set_analysis(bool on) override;
  void play(AudioStream* stream) override;
  const float* spectrum() override;
  bool recent_samples(float* out, int count) override;
  bool ended(AudioStream* stream) override;
  void close_stream(AudioStream* stream) override;
  void close() override;
  const char* open_error() override;
  const char* stream_error(AudioStream* stream) override;
  AudioStream* open_capture(const char* source) override;
  void pause(AudioStream* stream, bool paused) override;
  bool seek(AudioStream* stream, double seconds) override;
  double played_seconds(AudioStream* stream) override;
  double length_seconds(AudioStream* stream) override;

  // Why the show was silent (no sound device or driver, whatever
  // SDL_AUDIODRIVER asked for; or it asked for none), or null when the sound
  // played.
  const char* silent_reason() const;

 private:
  bool sdl_ready_ = false;
  SdlOutput output_;
  SdlCapture capture_;
  AudioStream* playing_ = nullptr;
  bool analysis_ = false;
  std::unique_ptr<SpectrumAnalyzer> analyzer_;
  std::string silent_reason_;     // why the show is silent, or empty when it is not
  std::string no_output_reason_;  // why nothing at all can play, not even silently, or empty
  std::string last_open_error_;
};
